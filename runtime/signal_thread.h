// SPDX-License-Identifier: MIT
// The signals sent from outside the process (the break, Ctrl-Z, the ending
// signals, a resize) are taken by a thread of the program's own for the
// whole run. They stay blocked in the working thread, which is never
// interrupted by them in the middle of a change to the output or the
// terminal: the signal thread marks each one, and the working thread acts
// on the marks where it checks for them (the checkpoint, after each write
// statement and before each step of the walk).
//
// The working thread also says when it waits in a system call that may not
// return soon (a read of a file on a hung share, a write to a terminal held
// with Ctrl-S or to a pipe nobody reads: EnterWait, LeaveWait). An ending or
// a stop marked and not acted on within kSignalGraceMs, while it waits, is
// acted on by the signal thread itself, through the actions the layer above
// handed it at the start. Exactly one thread acts on an ending or a stop:
// the two claim it through one atomic state, and the working thread, back
// from a wait the signal thread has taken over, never touches anything again
// (an ending) or waits until the stop is over.
#pragma once

#include <cstdint>

// What the layer above does from the signal thread, the working thread
// waiting.
struct SignalActions {
  // Ends the run for sig (the break for SIGINT); does not return.
  void (*End)(int sig);
  // Stops the run for SIGTSTP and takes it up again once continued.
  void (*Stop)(int sig);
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

// The working thread is about to make a call that may wait. Does nothing
// before the signal thread runs or once the working thread ends the run.
void EnterWait();

// The working thread is back from the call: it never returns when the
// signal thread has taken an ending over, and waits while the signal thread
// stops the run. One test when no wait was entered.
void LeaveWait();

// Marks the signals pending on the calling thread itself (one sent to the
// working thread alone, which it has blocked): after a call interrupted
// (EINTR), which some such signal brought about.
void MarkPendingHere();

// True when a mark waits: an ending, the break, a stop or a resize. A test
// of one word, for the checkpoint.
bool SignalMarked();

// The ending signal (not the break) marked and not yet acted on, the lowest
// of them when several are; 0 when none is.
int MarkedEnding();

// True when a stop (SIGTSTP) is marked; taking it clears it.
bool StopMarked();
bool TakeStopMark();

// True when a resize (SIGWINCH) is marked; taking it clears it.
bool ResizeMarked();
bool TakeResizeMark();

// The working thread, at a check, acts on an ending itself: from now on the
// signal thread acts on no mark.
void ClaimEnding();

// True once the working thread has claimed an ending: the marks that come
// later are not acted on.
bool EndingClaimed();

// In a signal handler of the working thread (a fault, SIGTTIN, SIGTTOU):
// what the handler may do. Async-signal-safe.
enum class HandlerTurn : uint8_t {
  Act,            // the handler acts: it ends the run, or stops it and Releases
  WorkingEnding,  // the working thread is ending the run already
  SignalThread,   // the signal thread acts on an ending or a stop
};
// `ending`: the handler ends the run (a fault), otherwise stops it.
// `previous` is what ReleaseHandlerTurn puts back after a stop.
HandlerTurn TakeHandlerTurn(bool ending, uint32_t& previous);
void ReleaseHandlerTurn(uint32_t previous);

// The marks and the state as at the start of a process, the thread left
// running; for harnesses that run the program more than once in a process.
void ResetSignalMarks();
