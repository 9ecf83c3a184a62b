// SPDX-License-Identifier: MIT
// Showing the screen model on the user's terminal. Every sequence comes from
// the terminal's terminfo entry. Nothing visible changes at start-up: text
// goes to the terminal's cursor until an operation needs the whole screen;
// from then on the model is shown. An update sends, in one write call, only
// what differs from what the terminal shows, by the cheapest sequences the
// entry offers; while the model changes faster than a terminal can show it,
// updates go out at most once a frame.
#pragma once

#include <cstdint>
#include <string_view>

#include "screen/model.h"

// The largest model shown: a larger terminal shows it in its top-left corner.
constexpr int kMaxModelSide = 1024;

// Forgets the terminal: nothing opened, nothing shown, nothing sent.
void ResetTerminal();

// Opens the terminal on standard output when it can show the model (a
// terminfo entry with cursor addressing, at least 80 x 24) and takes its
// modes for the panes; gives the size the model takes: the terminal's, at
// most kMaxModelSide each way.
bool OpenTerminal(int& width, int& height);

// Text written before the model is shown, at the terminal's cursor.
void TerminalPassText(std::string_view text);
void TerminalPassLineEnd();

// The model observer's calls.
void TerminalTakeOver(bool wholeScreenClear);
void TerminalWindowScrolled(ScreenPoint min, ScreenPoint max, uint8_t attr);
void TerminalBeep();
void TerminalDrawn(bool atOnce);

// The end of a write statement: the screen is pending; the checkpoint that
// follows every statement end sends it once a frame has passed since the
// last update, or at once after a resize or a redraw asked for.
void TerminalStatementEnd();

// The checkpoint's part: a pending update whose frame has passed, a resize
// or a continue after a stop is shown. Flag tests while none is due; the
// clock is read only while an update is pending.
void TerminalCheckpoint();

// True once the model is shown.
bool TerminalShowsModel();

// Sends everything pending now (the endings).
void TerminalFlush();

// Sends an update when one is pending (due or not), before a wait: nothing
// is looked at or drawn when none is.
void TerminalCatchUp();

// Leaves the terminal as it was found, the cursor where the model has it, or
// on the terminal's bottom row where that lies outside the terminal.
void TerminalTidyUp();

// The bytes and write calls sent to the terminal so far.
struct TerminalCounts {
  uint64_t Bytes;
  uint64_t Writes;
};
TerminalCounts TerminalSent();
