// SPDX-License-Identifier: MIT
#include "screen/signal_thread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <csignal>

#include "screen/signal_sets.h"
#include "screen/terminal_modes.h"

namespace {

// Besides the ending signals sent from outside (signal_sets.h), the break
// and Ctrl-Z. Faults, SIGPIPE, SIGXFSZ, SIGTTIN and SIGTTOU come from the
// working thread's own doing and stay with it.
constexpr int kBreakAndStop[] = {SIGINT, SIGTSTP};

// Where the working thread is, in the low two bits of `state`; the bits
// above count the waits entered, so that the signal thread tells the wait it
// saw a signal come in from a later one: a file read slowly block by block
// enters a new wait for each block, and a signal that came during one of
// them is the working thread's to act on as soon as that one ended.
enum WaitState : uint32_t {
  kRunning,   // not in a wait: the signals are its own
  kWaiting,   // in a wait: the signals go to the signal thread
  kStopping,  // stopped from the signal thread during a wait
  kEnding,    // the signal thread ends the run
};
constexpr uint32_t kStateBits = 3;
constexpr uint32_t kOneWait = 4;

constexpr uint32_t KindOf(uint32_t word) { return word & kStateBits; }
constexpr uint32_t WithKind(uint32_t word, WaitState kind) { return (word & ~kStateBits) | kind; }

std::atomic<uint32_t> state{kRunning};
bool started = false;
sigset_t taken_set;
pid_t working_thread = 0;
WaitEnding ending = nullptr;

void SleepMs(long ms) {
  struct timespec pause = {0, ms * 1'000'000L};
  nanosleep(&pause, nullptr);
}

// Hands sig to the working thread: pending there until it takes the signals
// back, at once when it has.
void HandBack(int sig) { syscall(SYS_tgkill, getpid(), working_thread, sig); }

void* TakeSignals(void*) {
  while (true) {
    siginfo_t info;
    const int sig = sigwaitinfo(&taken_set, &info);
    if (sig < 0) continue;
    // A short wait (a read from a disk, a write the terminal takes) ends by
    // itself: the working thread then acts on the signal as it would.
    uint32_t seen = state.load();
    for (int ms = 0; ms < kEndingWriteMs && KindOf(seen) == kWaiting; ++ms) {
      SleepMs(1);
      if (state.load() != seen) break;
    }
    uint32_t expected = seen;
    if (KindOf(seen) != kWaiting) {
      HandBack(sig);
    } else if (sig == SIGTSTP) {
      if (state.compare_exchange_strong(expected, WithKind(seen, kStopping))) {
        StopBySignal(sig);
        // StopBySignal unblocked it in this thread to stop; blocked again.
        pthread_sigmask(SIG_BLOCK, &taken_set, nullptr);
        state.store(seen);
      } else {
        HandBack(sig);
      }
    } else if (state.compare_exchange_strong(expected, WithKind(seen, kEnding))) {
      ending(sig);
    } else {
      HandBack(sig);
    }
  }
  return nullptr;
}

}  // namespace

void StartSignalThread(WaitEnding end) {
  ending = end;
  if (started) return;
  sigemptyset(&taken_set);
  const auto take_unless_ignored = [](int sig) {
    struct sigaction found = {};
    if (sigaction(sig, nullptr, &found) == 0 && found.sa_handler != SIG_IGN)
      sigaddset(&taken_set, sig);
  };
  for (int sig : kOutsideEndingSignals) take_unless_ignored(sig);
  for (int sig : kBreakAndStop) take_unless_ignored(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) take_unless_ignored(sig);
  working_thread = static_cast<pid_t>(syscall(SYS_gettid));
  // The thread blocks everything, so that no handler ever runs in it.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  pthread_t thread;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, 64 * 1024);
  started = pthread_create(&thread, &attr, TakeSignals, nullptr) == 0;
  pthread_attr_destroy(&attr);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void EnterWait() {
  if (!started) return;
  pthread_sigmask(SIG_BLOCK, &taken_set, nullptr);
  // Only this thread moves the state out of kRunning.
  state.store(WithKind(state.load() + kOneWait, kWaiting));
}

void LeaveWait() {
  uint32_t expected = state.load(std::memory_order_relaxed);
  if (KindOf(expected) == kRunning) return;
  while (!state.compare_exchange_strong(expected, WithKind(expected, kRunning))) {
    if (KindOf(expected) == kEnding) {
      // The run ends from the signal thread: nothing more is done here.
      sigset_t all;
      sigfillset(&all);
      pthread_sigmask(SIG_SETMASK, &all, nullptr);
      while (true) pause();
    }
    if (KindOf(expected) == kStopping) {
      // Stopped from the signal thread: wait until it is continued.
      SleepMs(1);
      expected = state.load();
    }
  }
  pthread_sigmask(SIG_UNBLOCK, &taken_set, nullptr);
}
