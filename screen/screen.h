// SPDX-License-Identifier: MIT
// The screen layer's start-up, and the working thread's checkpoint.
#pragma once

// Sets up the screen: the signals first (signal_thread.h), then the model,
// shown on the terminal when standard output is one that can show it and
// plain output otherwise; binds Output to it and registers its tidy-up at
// the end of the run.
void InitScreen();

// The working thread's checkpoint, after every write statement and before
// every step of the walk: acts on what the signal thread marked (an ending
// signal ends the run as the signal does, the terminal given back; a
// recorded Ctrl-C discards typed-ahead input, writes "^C" and a line end at
// the cursor and ends the run with status 255; Ctrl-Z stops it); shows a
// pending update once a frame has passed, draws the screen anew after a
// resize or when the terminal was taken back after a stop (held plain
// lines that are due go out); and ends the run with a run-time stop once a
// write to standard output has failed. Flag tests and nothing more while
// none of these is pending.
void Checkpoint();

// The checkpoint, once the signals pending on the process that the signal
// thread has not taken yet are taken and marked: before the run's last
// message, and before it ends of its own (the stop sequence's first step),
// so that a signal sent before the end is acted on even where the signal
// thread had no processor to take it.
void CheckpointWithPending();

// The screen layer as at the start of a process: a blank model of 80 x 25
// in LightGray that no observer watches, no terminal opened or taken. For
// harnesses that run the program more than once in one process.
void ResetScreen();
