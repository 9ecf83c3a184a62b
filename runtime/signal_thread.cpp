// SPDX-License-Identifier: MIT
#include "runtime/signal_thread.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "runtime/break_key.h"
#include "runtime/clock.h"
#include "runtime/signal_actions.h"
#include "runtime/signal_lists.h"

namespace {

// Who acts now. Only the working thread moves the state out of kRunning
// (into a wait, into its own ending, into a handler's stop), and only the
// signal thread moves it out of kWaiting into its own ending or stop.
enum State : uint32_t {
  kRunning,       // the working thread runs: the signal thread only marks
  kWaiting,       // the working thread waits in a call: the signal thread may act
  kSignalEnds,    // the signal thread ends the run
  kSignalStops,   // the signal thread stops the run; it puts kWaiting back
  kWorkingEnds,   // the working thread ends the run: nobody else acts
  kHandlerStops,  // a stop handler of the working thread stops the run
};

std::atomic<uint32_t> state{kRunning};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "handlers read and change it");
// One bit for each signal marked (bit n - 1 for signal n), the break aside,
// which is recorded where the checkpoint looks for it (break_key.h).
std::atomic<uint64_t> marks{0};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "handlers read it");

bool started = false;
sigset_t taken_set;
SignalActions actions = {nullptr, nullptr};

constexpr uint64_t Bit(int sig) { return sig >= 1 && sig <= 64 ? uint64_t{1} << (sig - 1) : 0; }

// The marks that are not endings.
constexpr uint64_t kNotEndings = Bit(SIGTSTP) | Bit(SIGWINCH);

// The thread's stack, of the program's own: no mapping and no guard page to
// make at start. As large as any target's least stack for a thread.
constexpr size_t kStackBytes = 256 * 1024;
alignas(64) unsigned char thread_stack[kStackBytes];

// True when sig was ignored when the program started: it is blocked in the
// working thread like the others, so the kernel keeps it for this thread
// instead of dropping it; it is dropped here. The disposition is looked at
// only for a signal that comes, one call for each.
bool Ignored(int sig) {
  struct sigaction found = {};
  return sigaction(sig, nullptr, &found) == 0 && found.sa_handler == SIG_IGN;
}

void Mark(int sig) {
  if (Ignored(sig)) return;
  if (sig == SIGINT) {
    RecordBreak();
  } else {
    marks.fetch_or(Bit(sig));
  }
}

// A mark the working thread has not acted on yet (a resize needs no act).
bool Unacted() { return (marks.load() & ~Bit(SIGWINCH)) != 0 || BreakPending(); }

// The working thread has waited past the grace: the signal thread acts, an
// ending (over the break, over a stop) if one is marked.
void Act() {
  int sig = MarkedEnding();
  if (sig == 0 && BreakPending()) sig = SIGINT;
  uint32_t expected = kWaiting;
  if (sig != 0) {
    if (state.compare_exchange_strong(expected, kSignalEnds)) actions.End(sig);
    return;
  }
  if (!StopMarked() || !state.compare_exchange_strong(expected, kSignalStops)) return;
  marks.fetch_and(~Bit(SIGTSTP));
  actions.Stop(SIGTSTP);
  state.store(kWaiting);
}

void* TakeSignals(void*) {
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
    const uint32_t seen = state.load();
    // The working thread ends the run by its own signal's default action;
    // where that action is emulated by sending the signal to the process
    // (qemu-user does so), it would come here and be kept: it ends the
    // process from here instead. A kernel ends the process at once.
    if (sig > 0 && seen == kWorkingEnds && info.si_pid == getpid() && IsOutsideEndingSignal(sig))
      EndProcessBy(sig);
    if (sig > 0) Mark(sig);
    const uint32_t now = state.load();
    if (now == kSignalEnds || now == kWorkingEnds || !Unacted()) {
      since = 0;
      continue;
    }
    if (since == 0) since = MonotonicMs();
    if (now != kWaiting || MonotonicMs() - since < kSignalGraceMs) continue;
    Act();
    since = 0;
  }
  return nullptr;
}

// The working thread, back from a wait the signal thread ends the run in:
// nothing more is done here.
[[noreturn]] void Park() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, nullptr);
  while (true) pause();
}

}  // namespace

void StartSignalThread(const SignalActions& given) {
  actions = given;
  if (started) return;
  sigemptyset(&taken_set);
  for (int sig : kOutsideEndingSignals) sigaddset(&taken_set, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&taken_set, sig);
  sigaddset(&taken_set, SIGINT);
  sigaddset(&taken_set, SIGTSTP);
  sigaddset(&taken_set, SIGWINCH);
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
  if (!started) pthread_sigmask(SIG_UNBLOCK, &taken_set, nullptr);
}

void EnterWait() {
  if (!started) return;
  uint32_t expected = kRunning;
  state.compare_exchange_strong(expected, kWaiting);
}

void LeaveWait() {
  if (state.load(std::memory_order_relaxed) == kRunning) return;
  uint32_t expected = kWaiting;
  while (!state.compare_exchange_strong(expected, kRunning)) {
    if (expected == kSignalEnds) Park();
    // Not a wait of this thread's: its own ending goes on.
    if (expected != kSignalStops) return;
    // Stopped from the signal thread: on once it is continued.
    struct timespec pause = {0, 1'000'000};
    nanosleep(&pause, nullptr);
    expected = kWaiting;
  }
}

void MarkPendingHere() {
  if (!started) return;
  siginfo_t info;
  const struct timespec none = {0, 0};
  int sig = 0;
  while ((sig = sigtimedwait(&taken_set, &info, &none)) > 0) Mark(sig);
}

bool SignalMarked() { return marks.load(std::memory_order_relaxed) != 0 || BreakPending(); }

int MarkedEnding() {
  const uint64_t endings = marks.load() & ~kNotEndings;
  return endings == 0 ? 0 : __builtin_ctzll(endings) + 1;
}

bool StopMarked() { return (marks.load() & Bit(SIGTSTP)) != 0; }

bool TakeStopMark() { return (marks.fetch_and(~Bit(SIGTSTP)) & Bit(SIGTSTP)) != 0; }

bool ResizeMarked() { return (marks.load(std::memory_order_relaxed) & Bit(SIGWINCH)) != 0; }

bool TakeResizeMark() { return (marks.fetch_and(~Bit(SIGWINCH)) & Bit(SIGWINCH)) != 0; }

void ClaimEnding() { state.store(kWorkingEnds); }

bool EndingClaimed() { return state.load(std::memory_order_relaxed) == kWorkingEnds; }

HandlerTurn TakeHandlerTurn(bool ending, uint32_t& previous) {
  uint32_t now = state.load();
  while (true) {
    if (now == kSignalEnds || now == kSignalStops) return HandlerTurn::SignalThread;
    if (now == kWorkingEnds || (now == kHandlerStops && !ending)) return HandlerTurn::WorkingEnding;
    if (state.compare_exchange_weak(now, ending ? kWorkingEnds : kHandlerStops)) {
      previous = now;
      return HandlerTurn::Act;
    }
  }
}

void ReleaseHandlerTurn(uint32_t previous) { state.store(previous); }

void ResetSignalMarks() {
  marks.store(0);
  state.store(kRunning);
  TakeBreak();
}
