// SPDX-License-Identifier: MIT
// The checker's two panes on the screen and the way every run on them ends.
#pragma once

// The header text of the top pane, 52 characters.
extern const char TitleBanner[];

// Draws the top pane's frame and makes its inside the current window: the
// file's name and facts and every error message are written there.
void OpenTopPane();

// Draws the track pane's frame below the top pane and makes its inside the
// current window, where the track lines go.
void OpenTrackPane();

// The restore-and-stop sequence every ending on a message goes through:
// whole-screen window, cursor to column 1 of the bottom row, light grey,
// then the end of the run with status 0.
[[noreturn]] void haltti();
