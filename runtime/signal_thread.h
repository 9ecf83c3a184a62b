// SPDX-License-Identifier: MIT
// The signals sent from outside the process (the break, Ctrl-Z, the ending
// signals, a resize, a continue) are taken by a thread of the program's own
// for the whole run. They stay blocked in the working thread, which is
// never interrupted by them in the middle of a change to the output or the
// terminal: the signal thread marks each one, and the working thread acts
// on the marks where it checks for them (the checkpoint, after each write
// statement and before each step of the walk). Every signal pending when
// one is taken is taken with it, and all of them are marked in one step,
// so that the working thread sees signals that came together together.
//
// The working thread also says when it waits in a system call that may not
// return soon (EnterWait, LeaveWait): a write to a terminal held with
// Ctrl-S or to a pipe nobody reads, or a read of a file on a hung share. An
// ending or a stop marked and not acted on within kSignalGraceMs, while it
// waits, is acted on by the signal thread itself, through the actions the
// layer above handed it at the start. Exactly one thread acts on an ending
// or a stop: the two claim it through one atomic state, and the working
// thread, back from a wait the signal thread has taken over, never touches
// anything again (an ending) or waits until the stop is over.
//
// Every stop is made by the signal thread, the working thread waiting: so
// the thread that takes the signals is the one that sees what came with
// the continue. An ending sent to a stopped run (as a shell's `kill %1`
// sends SIGTERM, then SIGCONT) ends it as soon as it is continued; a run
// continued where it may not go on (the panes in the background) stops
// again; one whose stop the kernel drops (its process group orphaned) waits
// without a processor, a few wake-ups a second, until it may go on or an
// ending comes. A file read may hold the working thread where no stop can
// complete (a hung share): a stop asked for then gives the terminal back at
// once, and the run stops when the read returns, endings acting meanwhile.
#pragma once

#include <cstdint>

// What the layer above does from the signal thread, the working thread
// waiting.
struct SignalActions {
  // Ends the run for sig (the break for SIGINT); does not return.
  void (*End)(int sig);
  // Gives the terminal back before a stop.
  void (*GiveBack)();
  // After a continue: takes the terminal again and is true, or is false
  // when the run may not go on yet (it stops again).
  bool (*TakeBack)();
};

// How long a mark waits for the working thread before the signal thread
// acts on it (the working thread waiting); also the bound on an ending's
// writes (write_all.h).
constexpr int kSignalGraceMs = 100;

// Blocks the signals sent from outside in the calling thread (the working
// thread) for the rest of the run and starts the thread that takes them,
// once a process. A signal ignored when the program started stays ignored:
// the thread drops it when it comes. Those the parent had blocked are taken
// like any other.
void StartSignalThread(const SignalActions& actions);

// What the working thread waits for in a call that may not return soon.
enum class WaitKind : uint8_t {
  Output,  // a write or a drain: a stop stops the run at once
  File,    // an open or a read of the file, which may hold the thread
           // where no stop completes: a stop gives the terminal back and
           // waits for the call's end
};

// The working thread is about to make a call that may wait. Does nothing
// before the signal thread runs or once the working thread ends the run.
void EnterWait(WaitKind kind = WaitKind::Output);

// The working thread is back from the call: it never returns when the
// signal thread has taken an ending over, waits while the signal thread
// stops the run, and makes a stop put off during the call. One test when
// no wait was entered.
void LeaveWait();

// Takes and marks the signals pending on the process and on the calling
// thread itself (one sent to the working thread alone, which it has
// blocked): after a call interrupted (EINTR), which some such signal
// brought about, and before the run ends of its own, so that a signal sent
// before the end is acted on even where the signal thread had no processor
// to take it. Waits, a few milliseconds at most, for signals the signal
// thread has taken and not yet marked.
void MarkPendingHere();

// True when a mark waits: an ending, the break, a stop or a resize. A test
// of one word, for the checkpoint.
bool SignalMarked();

// The ending signal (not the break) marked and not yet acted on, the lowest
// of them when several are; 0 when none is.
int MarkedEnding();

// True when the break (SIGINT) is marked; taking it clears it.
bool BreakMarked();
bool TakeBreakMark();

// True when a stop (SIGTSTP) is marked; taking it clears it.
bool StopMarked();
bool TakeStopMark();

// True when a resize (SIGWINCH) is marked; taking it clears it.
bool ResizeMarked();
bool TakeResizeMark();

// The working thread stops the run for sig (SIGTSTP at a checkpoint,
// SIGTTIN or SIGTTOU in their handlers): the signal thread gives the
// terminal back and stops the process, and this returns once the run is
// continued and may go on, the terminal taken again. Never returns when an
// ending comes meanwhile. During the working thread's own ending, or
// without the signal thread, only the stop. Async-signal-safe.
void StopWithSignalThread(int sig);

// The working thread, at a check, acts on an ending itself: from now on the
// signal thread acts on no mark.
void ClaimEnding();

// Once the working thread has claimed an ending, before the process ends by
// a signal's default action: waits (50 ms at most) until the signal thread
// takes no signal any more. Where that action is emulated by sending the
// signal to the process (qemu-user does so, after it has halted the
// emulation of every other thread), a thread waiting for it would take it,
// and never get to run again. Nothing from the signal thread itself.
// Async-signal-safe.
void QuietSignalThread();

// True once the working thread has claimed an ending: the marks that come
// later are not acted on.
bool EndingClaimed();

// In a handler of the working thread for a fault of its own: who ends the
// run. Async-signal-safe.
enum class EndingTurn : uint8_t {
  Act,            // the handler gives the terminal back and ends the run
  WorkingEnding,  // the working thread is ending the run already
  SignalThread,   // the signal thread acts on an ending or a stop
};
EndingTurn TakeEndingTurn();

// Blocks every signal in the calling thread and waits for ever: a thread
// whose run another thread ends. Async-signal-safe.
[[noreturn]] void ParkForever();

// The marks and the state as at the start of a process, the thread left
// running; for harnesses that run the program more than once in a process.
void ResetSignalMarks();
