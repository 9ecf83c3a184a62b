// SPDX-License-Identifier: MIT
#include "runtime/signal_turn.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>

#include "runtime/signal_actions.h"

namespace {

// Only the working thread moves the state out of Running (into a wait, into
// its own ending, into a hand-over of a stop), and only the signal thread
// moves it out of a wait or a hand-over into its own ending or stop.
std::atomic<Turn> state{Turn::Running};
static_assert(std::atomic<Turn>::is_always_lock_free, "handlers read and change it");
static_assert(sizeof(std::atomic<Turn>) == sizeof(uint32_t), "the state is waited on as a futex");
// The signal a hand-over stops the run for, and the state it puts back.
std::atomic<int> hand_over_signal{SIGTSTP};
std::atomic<Turn> after_hand_over{Turn::Running};
// A stop asked for while the working thread waited for the file: the
// terminal is given back, the stop made once the wait ends.
std::atomic<bool> stop_put_off{false};
// Set once the signal thread has been started.
std::atomic<bool> begun{false};
// The signal thread's id (0 until it runs), for the wake of a hand-over.
std::atomic<pid_t> signal_thread{0};

uint32_t* StateWord() { return reinterpret_cast<uint32_t*>(&state); }

// Waits while the state is `value`, woken by SetTurn; a second at most a
// turn, so that no lost wake can hold a thread for ever. Async-signal-safe.
void WaitWhile(Turn value) {
  struct timespec bound = {1, 0};
  while (state.load() == value) {
    syscall(SYS_futex, StateWord(), FUTEX_WAIT_PRIVATE, static_cast<uint32_t>(value), &bound,
            nullptr, 0);
  }
}

bool Started() { return begun.load(std::memory_order_relaxed); }

}  // namespace

void BeginTurns() { begun.store(true); }

void SetSignalThreadId(pid_t thread) { signal_thread.store(thread); }

pid_t SignalThreadId() { return signal_thread.load(); }

void WakeSignalThread() {
  pid_t thread = 0;
  while ((thread = signal_thread.load()) == 0) {
    struct timespec moment = {0, 100'000};
    nanosleep(&moment, nullptr);
  }
  syscall(SYS_tgkill, getpid(), thread, kWakeSignal);
}

void ParkForever() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, nullptr);
  while (true) pause();
}

void EnterWait(WaitKind kind) {
  if (!Started()) return;
  Turn expected = Turn::Running;
  state.compare_exchange_strong(expected,
                                kind == WaitKind::File ? Turn::FileWaiting : Turn::Waiting);
}

void LeaveWait() {
  Turn now = state.load(std::memory_order_relaxed);
  if (now == Turn::Running) return;
  while (true) {
    if (now == Turn::Waiting || now == Turn::FileWaiting) {
      if (state.compare_exchange_strong(now, Turn::Running)) break;
      continue;
    }
    if (now == Turn::SignalEnds) ParkForever();
    // Not a wait of this thread's: its own ending goes on.
    if (now != Turn::SignalStops) return;
    WaitWhile(Turn::SignalStops);
    now = state.load();
  }
  if (stop_put_off.exchange(false)) HandStopOver(SIGTSTP);
}

void HandStopOver(int sig) {
  const int saved_errno = errno;
  Turn now = state.load();
  while (true) {
    if (now == Turn::SignalEnds) ParkForever();
    if (!Started() || now == Turn::WorkingEnds) {
      StopProcessBy(sig);
      errno = saved_errno;
      return;
    }
    if (now == Turn::SignalStops) {
      // The signal thread's stop under way is this one too.
      WaitWhile(Turn::SignalStops);
      if (state.load() == Turn::SignalEnds) ParkForever();
      errno = saved_errno;
      return;
    }
    if (now == Turn::HandOver) break;
    after_hand_over.store(now);
    hand_over_signal.store(sig);
    if (state.compare_exchange_strong(now, Turn::HandOver)) break;
  }
  WakeSignalThread();
  while ((now = state.load()) == Turn::HandOver || now == Turn::SignalStops) WaitWhile(now);
  if (now == Turn::SignalEnds) ParkForever();
  errno = saved_errno;
}

void ClaimEnding() { state.store(Turn::WorkingEnds); }

bool EndingClaimed() { return state.load(std::memory_order_relaxed) == Turn::WorkingEnds; }

EndingTurn TakeEndingTurn() {
  Turn now = state.load();
  while (true) {
    if (now == Turn::SignalEnds || now == Turn::SignalStops || now == Turn::HandOver)
      return EndingTurn::SignalThread;
    if (now == Turn::WorkingEnds) return EndingTurn::WorkingEnding;
    if (state.compare_exchange_weak(now, Turn::WorkingEnds)) return EndingTurn::Act;
  }
}

Turn CurrentTurn() { return state.load(); }

bool TakeTurn(Turn from, Turn to) { return state.compare_exchange_strong(from, to); }

void SetTurn(Turn to) {
  state.store(to);
  syscall(SYS_futex, StateWord(), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

int HandedOverSignal() { return hand_over_signal.load(); }

Turn TurnAfterHandOver() { return after_hand_over.load(); }

bool PutStopOff() { return stop_put_off.exchange(true); }

void ResetTurns() {
  state.store(Turn::Running);
  stop_put_off.store(false);
}
