// SPDX-License-Identifier: MIT
// The thread that takes the signals sent from outside the process (the
// break, Ctrl-Z, the ending signals, a resize, a continue) for the whole
// run. They stay blocked in the working thread, which is never interrupted
// by them in the middle of a change to the output or the terminal: this
// thread marks each one (signal_marks.h), and the working thread acts on
// the marks where it checks for them (signal_acting.h). Every signal
// pending when one is taken is taken with it, and all of them are marked in
// one step, so that the working thread sees signals that came together
// together.
//
// While the working thread waits in a call that may not return soon
// (signal_turn.h), an ending or a stop marked and not acted on within
// kSignalGraceMs is acted on here, through the actions the layer above
// handed over (signal_acting.h). Every stop is made here, the working
// thread waiting: so the thread that takes the signals is the one that sees
// what came with the continue. An ending sent to a stopped run (as a
// shell's `kill %1` sends SIGTERM, then SIGCONT) ends it as soon as it is
// continued; a run continued where it may not go on (the panes in the
// background) stops again; one whose stop the kernel drops (its process
// group orphaned) waits without a processor, a few wake-ups a second, until
// it may go on or an ending comes. A file read may hold the working thread
// where no stop can complete (a hung share): a stop asked for then gives
// the terminal back at once, and the run stops when the read returns,
// endings acting meanwhile.
#pragma once

// Blocks the signals sent from outside in the calling thread (the working
// thread) for the rest of the run and starts the thread that takes them,
// once a process. A signal ignored when the program started stays ignored:
// the thread drops it when it comes. Those the parent had blocked are taken
// like any other.
void StartSignalThread();

// Takes and marks the signals pending on the process and on the calling
// thread itself (one sent to the working thread alone, which it has
// blocked): after a call interrupted (EINTR), which some such signal
// brought about, and before the run ends of its own, so that a signal sent
// before the end is acted on even where the signal thread had no processor
// to take it. Waits, a few milliseconds at most, for signals the signal
// thread has taken and not yet marked.
void MarkPendingHere();

// Once the working thread has claimed an ending, before the process ends by
// a signal's default action: waits (50 ms at most) until the signal thread
// takes no signal any more. Where that action is emulated by sending the
// signal to the process (qemu-user does so, after it has halted the
// emulation of every other thread), a thread waiting for it would take it,
// and never get to run again. Nothing from the signal thread itself.
// Async-signal-safe.
void QuietSignalThread();

// The marks and the state as at the start of a process, the thread left
// running; for harnesses that run the program more than once in a process.
void ResetSignalMarks();
