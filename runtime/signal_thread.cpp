// SPDX-License-Identifier: MIT
#include "runtime/signal_thread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "runtime/clock.h"
#include "runtime/signal_acting.h"
#include "runtime/signal_actions.h"
#include "runtime/signal_lists.h"
#include "runtime/signal_marks.h"
#include "runtime/signal_turn.h"

namespace {

// Set while the signal thread holds signals it has taken and not marked.
std::atomic<bool> in_hand{false};
// Set once the signal thread waits for no signal any more: the working
// thread ends the run.
std::atomic<bool> parked{false};

bool started = false;
// The signals the signal thread takes: those sent from outside and
// SIGCONT, which it looks for after a stop. The working thread blocks them
// all; it takes pending ones itself from marked_set (SIGCONT aside).
sigset_t taken_set;
sigset_t marked_set;
sigset_t continue_set;

// After a stop the kernel dropped (an orphaned process group) or one whose
// continue could not be seen: how long the signal thread waits before it
// looks again.
constexpr int64_t kQuietWaitNs = 250'000'000;

// The thread's stack, of the program's own: no mapping and no guard page to
// make at start. As large as any target's least stack for a thread.
constexpr size_t kStackBytes = 256 * 1024;
alignas(64) unsigned char thread_stack[kStackBytes];

// Async-signal-safe from here on.

// True when sig was ignored when the program started: it is blocked in the
// working thread like the others, so the kernel keeps it for this thread
// instead of dropping it; it is dropped here. The disposition is looked at
// only for a signal that comes, one call for each.
bool Ignored(int sig) {
  struct sigaction found = {};
  return sigaction(sig, nullptr, &found) == 0 && found.sa_handler == SIG_IGN;
}

// The mark a signal taken makes: none for a continue, for a hand-over's
// wake and for a signal ignored at the start.
uint64_t MarkOf(int sig, const siginfo_t& info) {
  if (sig == SIGCONT) return 0;
  if (sig == kWakeSignal && info.si_code == SI_TKILL && info.si_pid == getpid()) return 0;
  if (Ignored(sig)) return 0;
  return MarkBit(sig);
}

// Takes every signal of `set` pending now, besides `first` (0: none),
// and marks them all in one step.
void MarkWithPending(int first, const siginfo_t& info, const sigset_t& set) {
  uint64_t taken = first > 0 ? MarkOf(first, info) : 0;
  const struct timespec none = {0, 0};
  siginfo_t more;
  int sig = 0;
  while ((sig = sigtimedwait(&set, &more, &none)) > 0) taken |= MarkOf(sig, more);
  MarkSignals(taken);
}

// Sends sig to the process again and waits for ever, every signal blocked
// in this thread.
[[noreturn]] void PassOnAndPark(int sig) {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, nullptr);
  kill(getpid(), sig);
  while (true) pause();
}

// Stops the process for sig and returns once it is continued: true when
// the continue was seen (a SIGCONT came), false when the kernel dropped the
// stop (the process group is orphaned) or the continue could not be seen.
bool StopUntilContinued(int sig) {
  const struct timespec none = {0, 0};
  siginfo_t info;
  while (sigtimedwait(&continue_set, &info, &none) > 0) {
  }
  StopProcessBy(sig);
  return sigtimedwait(&continue_set, &info, &none) == SIGCONT;
}

// Ends the run for an ending or the break pending, if one is.
void EndIfPending() {
  if (const int ending = PendingEndingOrBreak(); ending != 0) {
    SetTurn(Turn::SignalEnds);
    CurrentSignalActions().End(ending);
  }
}

// The working thread waiting: stops the run for sig, the terminal given
// back while stopped. Once continued, the signals that came meanwhile are
// marked: an ending ends the run (the break's too), and a run that may not
// go on yet stops again, or, where its stop was dropped, waits a quarter of
// a second before it looks again. An ending that came before the stop
// wins over it.
void StopHere(int sig) {
  const SignalActions& actions = CurrentSignalActions();
  EndIfPending();
  actions.GiveBack();
  int stop = sig;
  while (true) {
    const bool continued = StopUntilContinued(stop);
    siginfo_t none = {};
    MarkWithPending(0, none, taken_set);
    EndIfPending();
    // A stop asked for while stopped is the one made.
    TakeMark(SIGTSTP);
    if (actions.TakeBack()) return;
    stop = SIGTTOU;
    if (!continued) {
      const struct timespec quiet = {0, kQuietWaitNs};
      siginfo_t info;
      const int came = sigtimedwait(&taken_set, &info, &quiet);
      if (came > 0) MarkWithPending(came, info, taken_set);
    }
  }
}

// The working thread has waited past the grace: the signal thread acts, an
// ending (over the break, over a stop) if one is marked. A stop while the
// working thread waits for the file is put off: the terminal is given back
// now.
void Act(Turn waiting) {
  if (const int sig = PendingEndingOrBreak(); sig != 0) {
    if (TakeTurn(waiting, Turn::SignalEnds)) CurrentSignalActions().End(sig);
    return;
  }
  if (!MarkPending(SIGTSTP) || !TakeTurn(waiting, Turn::SignalStops)) return;
  TakeMark(SIGTSTP);
  if (waiting == Turn::Waiting) {
    StopHere(SIGTSTP);
  } else if (!PutStopOff()) {
    CurrentSignalActions().GiveBack();
  }
  SetTurn(waiting);
}

// A stop the working thread handed over.
void StopHandedOver() {
  if (!TakeTurn(Turn::HandOver, Turn::SignalStops)) return;
  StopHere(HandedOverSignal());
  SetTurn(TurnAfterHandOver());
}

void* TakeSignals(void*) {
  SetSignalThreadId(static_cast<pid_t>(syscall(SYS_gettid)));
  // When the oldest mark not acted on came (0 while there is none): from
  // then on the thread looks again every millisecond.
  int64_t since = 0;
  while (true) {
    siginfo_t info;
    int sig = 0;
    if (since == 0) {
      sig = sigwaitinfo(&taken_set, &info);
    } else {
      struct timespec tick = {0, 1'000'000};
      sig = sigtimedwait(&taken_set, &info, &tick);
    }
    if (sig > 0) {
      in_hand.store(true);
      // The working thread ends the run by its own signal's default action;
      // where that action is emulated by sending the signal to the process
      // (qemu-user does so, once it has given the signal its default action
      // beneath the program), it would come here and be kept: it goes back
      // to the process, this thread waiting for no signal any more, so that
      // the process ends by it. Ending the process from here as well would
      // have the emulator's ending run in two threads at once, which can
      // hold both. A kernel ends the process at once.
      if (CurrentTurn() == Turn::WorkingEnds && info.si_pid == getpid() &&
          IsOutsideEndingSignal(sig))
        PassOnAndPark(sig);
      MarkWithPending(sig, info, taken_set);
      in_hand.store(false);
    }
    const Turn now = CurrentTurn();
    // The working thread ends the run: no signal that comes now changes
    // that, and none is taken any more (QuietSignalThread).
    if (now == Turn::WorkingEnds) {
      parked.store(true);
      ParkForever();
    }
    if (now == Turn::HandOver) {
      StopHandedOver();
      since = 0;
      continue;
    }
    if (now == Turn::SignalEnds || !ActPending()) {
      since = 0;
      continue;
    }
    if (since == 0) since = MonotonicMs();
    if ((now != Turn::Waiting && now != Turn::FileWaiting) ||
        MonotonicMs() - since < kSignalGraceMs)
      continue;
    Act(now);
    since = 0;
  }
  return nullptr;
}

}  // namespace

void StartSignalThread() {
  if (started) return;
  sigemptyset(&marked_set);
  for (int sig : kOutsideEndingSignals) sigaddset(&marked_set, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&marked_set, sig);
  sigaddset(&marked_set, SIGINT);
  sigaddset(&marked_set, SIGTSTP);
  sigaddset(&marked_set, SIGWINCH);
  taken_set = marked_set;
  sigaddset(&taken_set, SIGCONT);
  sigemptyset(&continue_set);
  sigaddset(&continue_set, SIGCONT);
  // SIGCONT continues the process blocked or not; blocked everywhere, it
  // stays pending, so that a stop can tell that it was continued.
  pthread_sigmask(SIG_BLOCK, &taken_set, nullptr);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstack(&attr, thread_stack, sizeof thread_stack);
  // The thread blocks everything, so that no handler ever runs in it.
  sigset_t all;
  sigfillset(&all);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
  pthread_attr_setsigmask_np(&attr, &all);
  pthread_t thread;
  started = pthread_create(&thread, &attr, TakeSignals, nullptr) == 0;
#else
  sigset_t previous;
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  pthread_t thread;
  started = pthread_create(&thread, &attr, TakeSignals, nullptr) == 0;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
#endif
  pthread_attr_destroy(&attr);
  // Without the thread the signals act as they would on any process.
  if (!started) {
    pthread_sigmask(SIG_UNBLOCK, &taken_set, nullptr);
    return;
  }
  // The working thread says when it waits from now on.
  BeginTurns();
}

void MarkPendingHere() {
  if (!started) return;
  siginfo_t none = {};
  MarkWithPending(0, none, marked_set);
  // The signal thread's own, taken and not yet marked: a few moments.
  for (int turn = 0; turn < 50 && in_hand.load(); ++turn) {
    struct timespec moment = {0, 100'000};
    nanosleep(&moment, nullptr);
  }
}

void QuietSignalThread() {
  if (!started || !EndingClaimed()) return;
  const pid_t thread = SignalThreadId();
  if (thread == 0 || static_cast<pid_t>(syscall(SYS_gettid)) == thread) return;
  WakeSignalThread();
  for (int turn = 0; turn < 500 && !parked.load(); ++turn) {
    struct timespec moment = {0, 100'000};
    nanosleep(&moment, nullptr);
  }
}

void ResetSignalMarks() {
  ClearMarks();
  ResetTurns();
  in_hand.store(false);
}
