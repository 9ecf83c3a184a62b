#include "screen/signal_thread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "screen/terminal_modes.h"

namespace {

// The signals sent from outside that end, stop or break the run. Faults,
// SIGPIPE, SIGXFSZ, SIGTTIN and SIGTTOU come from the working thread's own
// doing and stay with it.
constexpr int kTakenSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM,
    SIGTERM,   SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGTSTP,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// Where the working thread is.
enum WaitState : int {
  kRunning,   // not in a wait: the signals are its own
  kWaiting,   // in a wait: the signals go to the signal thread
  kStopping,  // stopped from the signal thread during a wait
  kEnding,    // the signal thread ends the run
};

std::atomic<int> state{kRunning};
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
    for (int ms = 0; ms < kEndingWriteMs && state.load() == kWaiting; ++ms) SleepMs(1);
    int expected = kWaiting;
    if (sig == SIGTSTP) {
      if (state.compare_exchange_strong(expected, kStopping)) {
        StopBySignal(sig);
        // StopBySignal unblocked it in this thread to stop; blocked again.
        pthread_sigmask(SIG_BLOCK, &taken_set, nullptr);
        state.store(kWaiting);
      } else {
        HandBack(sig);
      }
    } else if (state.compare_exchange_strong(expected, kEnding)) {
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
  for (int sig : kTakenSignals) {
    struct sigaction found = {};
    if (sigaction(sig, nullptr, &found) == 0 && found.sa_handler != SIG_IGN)
      sigaddset(&taken_set, sig);
  }
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
    struct sigaction found = {};
    if (sigaction(sig, nullptr, &found) == 0 && found.sa_handler != SIG_IGN)
      sigaddset(&taken_set, sig);
  }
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
  state.store(kWaiting);
}

void LeaveWait() {
  if (state.load(std::memory_order_relaxed) == kRunning) return;
  int expected = kWaiting;
  while (!state.compare_exchange_strong(expected, kRunning)) {
    if (expected == kRunning) break;
    if (expected == kEnding) {
      // The run ends from the signal thread: nothing more is done here.
      sigset_t all;
      sigfillset(&all);
      pthread_sigmask(SIG_SETMASK, &all, nullptr);
      while (true) pause();
    }
    SleepMs(1);
    expected = kWaiting;
  }
  pthread_sigmask(SIG_UNBLOCK, &taken_set, nullptr);
}
