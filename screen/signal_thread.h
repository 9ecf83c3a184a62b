// SPDX-License-Identifier: MIT
// A thread of the program's own that takes the signals sent from outside
// while the working thread waits in a system call that may not return soon
// (a read of a file on a hung share, a write to a terminal held with
// Ctrl-S): the kernel gives up such a wait only for a signal that kills the
// process, which a signal the program catches is not. The working thread
// marks those waits; during one, the signals sent to end, stop or break the
// run are blocked in it and taken by this thread. One the working thread
// does not take back within kEndingWriteMs (terminal_modes.h) is acted on
// here: the ending chosen by the owner, or a stop. Any other is handed back
// to the working thread, whose handlers act on it as at any other moment.
// The thread never touches the model or the output: once it has chosen to
// end the run, the working thread stops at the next place it would touch
// them.
#pragma once

// Ends the run for sig from the signal thread, the working thread waiting:
// does not return.
using WaitEnding = void (*)(int sig);

// Starts the signal thread (once per process) for the signals the program
// handles now; ignored ones are left out. `end` ends the run for any of
// them but SIGTSTP, which stops it as its handler would.
void StartSignalThread(WaitEnding end);

// The working thread is about to wait in a system call: the signals are
// left to the signal thread until LeaveWait.
void EnterWait();

// The working thread takes the signals back; it never returns when the
// signal thread is ending the run, and waits while it stops it. A test of
// one flag when no wait was entered.
void LeaveWait();
