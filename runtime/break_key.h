// SPDX-License-Identifier: MIT
// The user interrupt (Ctrl-C): a signal handler only records it; the program
// acts on it where it checks for it.
#pragma once

// Takes over SIGINT so that a break is recorded instead of killing the
// process, unless SIGINT was ignored when the program started.
void InstallBreakHandler();

// True when a break has been recorded and not yet taken. A flag test only.
bool BreakPending();

// Clears the recorded break.
void TakeBreak();

// Records a break as the handler would; for tests and harnesses.
void RecordBreak();
