// SPDX-License-Identifier: MIT
// The screen layer's start-up, and its break check.
#pragma once

// Sets up the screen: the signals first (signal_thread.h), then the model,
// shown on the terminal when standard output is one that can show it and
// plain output otherwise; binds Output to it and registers its tidy-up at
// the end of the run.
void InitScreen();

// Acts on what the signal thread marked: an ending signal ends the run as
// the signal does, the terminal given back; a recorded Ctrl-C discards
// typed-ahead input, writes "^C" and a line end at the cursor and ends the
// run with status 255; Ctrl-Z stops it. Also shows a pending update once a
// frame has passed, draws the screen anew after a resize or when the
// terminal was taken back after a stop, and ends the run with a run-time
// stop once a write to standard output has failed. Flag tests and nothing
// more while none of these is pending.
void CheckBreak();

// The screen layer as at the start of a process: a blank model of 80 x 25
// in LightGray that no observer watches, no terminal opened or taken. For harnesses that run the
// program more than once in one process.
void ResetScreen();
