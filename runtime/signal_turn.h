// SPDX-License-Identifier: MIT
// Who acts on a signal's mark: one atomic state that the working thread and
// the signal thread (signal_thread.h) both move, so that exactly one of
// them acts on an ending or a stop. The working thread runs, and the
// signal thread only marks; or the working thread waits in a call that may
// not return soon (EnterWait, LeaveWait), and the signal thread may act
// once a mark has waited past the grace; or the working thread has handed
// a stop over and waits until the signal thread has made it; or one of the
// two ends the run, and the other never acts again.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstdint>

// How long a mark waits for the working thread before the signal thread
// acts on it (the working thread waiting); also the bound on an ending's
// writes (write_all.h).
constexpr int kSignalGraceMs = 100;

// The states.
enum class Turn : uint32_t {
  Running,      // the working thread runs: the signal thread only marks
  Waiting,      // the working thread waits in a write: the signal thread may act
  FileWaiting,  // the working thread waits for the file: the signal thread may
                // end the run, and puts a stop off until the wait's end
  HandOver,     // the working thread asks the signal thread to stop the run
  SignalEnds,   // the signal thread ends the run
  SignalStops,  // the signal thread stops the run; it puts the state back
  WorkingEnds,  // the working thread ends the run: nobody else acts
};

// What the working thread waits for in a call that may not return soon.
enum class WaitKind : uint8_t {
  Output,  // a write or a drain: a stop stops the run at once
  File,    // an open or a read of the file, which may hold the thread
           // where no stop completes: a stop gives the terminal back and
           // waits for the call's end
};

// The signal thread has been started: from now on the working thread says
// when it waits, and hands its stops over. Before it, every call of the
// working thread's below acts as without a signal thread.
void BeginTurns();

// The signal thread's id, which it sets as it starts to run; 0 before.
void SetSignalThreadId(pid_t thread);
pid_t SignalThreadId();

// The signal that wakes the signal thread from its wait for a signal: a
// resize, sent by the process to that thread alone, by which it is told
// from a resize of the terminal.
constexpr int kWakeSignal = SIGWINCH;

// Wakes the signal thread, waiting the moments until its id is set.
// Async-signal-safe.
void WakeSignalThread();

// The working thread is about to make a call that may wait. Does nothing
// before the signal thread runs or once the working thread ends the run.
void EnterWait(WaitKind kind = WaitKind::Output);

// The working thread is back from the call: it never returns when the
// signal thread has taken an ending over, waits while the signal thread
// stops the run, and makes a stop put off during the call. One test when
// no wait was entered.
void LeaveWait();

// The working thread stops the run for sig (SIGTSTP at a checkpoint,
// SIGTTIN or SIGTTOU in their handlers): the signal thread gives the
// terminal back and stops the process, and this returns once the run is
// continued and may go on, the terminal taken again. Never returns when an
// ending comes meanwhile. During the working thread's own ending, or
// without the signal thread, only the stop. Async-signal-safe.
void HandStopOver(int sig);

// The working thread, at a check, acts on an ending itself: from now on the
// signal thread acts on no mark.
void ClaimEnding();

// True once the working thread has claimed an ending.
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

// For the signal thread: the state now; moving it from `from` to `to`
// (true when it was `from`); putting `to` and waking whoever waits on it.
Turn CurrentTurn();
bool TakeTurn(Turn from, Turn to);
void SetTurn(Turn to);

// For the signal thread, at a hand-over: the signal to stop the run for,
// and the state to put back once the stop is over.
int HandedOverSignal();
Turn TurnAfterHandOver();

// For the signal thread, the working thread waiting for the file: puts a
// stop off until the wait's end; true when one was put off already.
bool PutStopOff();

// The state as at the start of a process, the signal thread left as it
// is; for harnesses that run the program more than once in a process.
void ResetTurns();
