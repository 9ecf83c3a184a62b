// SPDX-License-Identifier: MIT
// The user interrupt (Ctrl-C, SIGINT): the signal thread only records it
// (signal_thread.h); the program acts on it where it checks for it.
#pragma once

// True when a break has been recorded and not yet taken. A flag test only.
bool BreakPending();

// Clears the recorded break.
void TakeBreak();

// Records a break: the signal thread's mark of SIGINT.
void RecordBreak();
