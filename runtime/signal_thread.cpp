// SPDX-License-Identifier: MIT
#include "runtime/signal_thread.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>

#include "runtime/clock.h"
#include "runtime/signal_actions.h"
#include "runtime/signal_lists.h"

namespace {

// Who acts now. Only the working thread moves the state out of kRunning
// (into a wait, into its own ending, into a hand-over of a stop), and only
// the signal thread moves it out of a wait or a hand-over into its own
// ending or stop.
enum State : uint32_t {
  kRunning,      // the working thread runs: the signal thread only marks
  kWaiting,      // the working thread waits in a write: the signal thread may act
  kFileWaiting,  // the working thread waits for the file: the signal thread may
                 // end the run, and puts a stop off until the wait's end
  kHandOver,     // the working thread asks the signal thread to stop the run
  kSignalEnds,   // the signal thread ends the run
  kSignalStops,  // the signal thread stops the run; it puts `resume` back
  kWorkingEnds,  // the working thread ends the run: nobody else acts
};

std::atomic<uint32_t> state{kRunning};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "handlers read and change it");
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t),
              "the state is waited on as a futex");
// One bit for each signal marked (bit n - 1 for signal n), the break's
// (SIGINT) among them.
std::atomic<uint64_t> marks{0};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "handlers read it");
// The state a stop of the signal thread's puts back, and the signal a
// hand-over stops the run for.
std::atomic<uint32_t> resume{kRunning};
std::atomic<int> hand_over_signal{SIGTSTP};
// A stop asked for while the working thread waited for the file: the
// terminal is given back, the stop made once the wait ends.
std::atomic<bool> stop_put_off{false};
// Set while the signal thread holds signals it has taken and not marked.
std::atomic<bool> in_hand{false};
// The signal thread's id, for the wake of a hand-over.
std::atomic<pid_t> signal_thread_id{0};
// Set once the signal thread waits for no signal any more: the working
// thread ends the run.
std::atomic<bool> signal_thread_parked{false};

bool started = false;
// The signals the signal thread takes: those sent from outside and
// SIGCONT, which it looks for after a stop. The working thread blocks them
// all; it takes pending ones itself from marked_set (SIGCONT aside).
sigset_t taken_set;
sigset_t marked_set;
sigset_t continue_set;
SignalActions actions = {nullptr, nullptr, nullptr};

constexpr uint64_t Bit(int sig) { return sig >= 1 && sig <= 64 ? uint64_t{1} << (sig - 1) : 0; }

// The marks that are not endings.
constexpr uint64_t kNotEndings = Bit(SIGINT) | Bit(SIGTSTP) | Bit(SIGWINCH);

// The signal a hand-over's wake is: sent by the process to the signal
// thread alone, it is told from a resize by where it came from.
constexpr int kWakeSignal = SIGWINCH;

// After a stop the kernel dropped (an orphaned process group) or one whose
// continue could not be seen: how long the signal thread waits before it
// looks again.
constexpr int64_t kQuietWaitNs = 250'000'000;

// The thread's stack, of the program's own: no mapping and no guard page to
// make at start. As large as any target's least stack for a thread.
constexpr size_t kStackBytes = 256 * 1024;
alignas(64) unsigned char thread_stack[kStackBytes];

// Async-signal-safe from here on.

// Waits while the state is `value`, woken by WakeStateWaiters; a second at
// most a turn, so that no lost wake can hold a thread for ever.
void WaitWhileState(uint32_t value) {
  struct timespec bound = {1, 0};
  while (state.load() == value) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&state), FUTEX_WAIT_PRIVATE, value, &bound,
            nullptr, 0);
  }
}

void WakeStateWaiters() {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&state), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
          nullptr, 0);
}

// Puts `to` as the state and wakes whoever waits on it.
void SetState(uint32_t to) {
  state.store(to);
  WakeStateWaiters();
}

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
  return Bit(sig);
}

// Takes every signal of `set` pending now, besides `first` (0: none),
// and marks them all in one step.
void MarkWithPending(int first, const siginfo_t& info, const sigset_t& set) {
  uint64_t taken = first > 0 ? MarkOf(first, info) : 0;
  const struct timespec none = {0, 0};
  siginfo_t more;
  int sig = 0;
  while ((sig = sigtimedwait(&set, &more, &none)) > 0) taken |= MarkOf(sig, more);
  if (taken != 0) marks.fetch_or(taken);
}

// A mark the working thread has not acted on yet (a resize needs no act).
bool Unacted() { return (marks.load() & ~Bit(SIGWINCH)) != 0; }

// The ending to act on: an ending signal over the break; 0 when neither
// is marked.
int EndingToActOn() {
  const int sig = MarkedEnding();
  return sig != 0 ? sig : BreakMarked() ? SIGINT : 0;
}

// Wakes the signal thread from its wait for a signal. Its id is known
// within moments of the start.
void WakeSignalThread() {
  pid_t thread = 0;
  while ((thread = signal_thread_id.load()) == 0) {
    struct timespec moment = {0, 100'000};
    nanosleep(&moment, nullptr);
  }
  syscall(SYS_tgkill, getpid(), thread, kWakeSignal);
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

// In the signal thread, the working thread waiting: stops the run for sig,
// the terminal given back while stopped. Once continued, the signals that
// came meanwhile are marked: an ending ends the run (the break's too), and
// a run that may not go on yet stops again, or, where its stop was
// dropped, waits a quarter of a second before it looks again.
void StopHere(int sig) {
  // An ending that came before the stop wins over it.
  if (const int ending = EndingToActOn(); ending != 0) {
    SetState(kSignalEnds);
    actions.End(ending);
  }
  actions.GiveBack();
  int stop = sig;
  while (true) {
    const bool continued = StopUntilContinued(stop);
    siginfo_t none = {};
    MarkWithPending(0, none, taken_set);
    if (const int ending = EndingToActOn(); ending != 0) {
      SetState(kSignalEnds);
      actions.End(ending);
    }
    // A stop asked for while stopped is the one made.
    marks.fetch_and(~Bit(SIGTSTP));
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
void Act(uint32_t waiting) {
  uint32_t expected = waiting;
  if (const int sig = EndingToActOn(); sig != 0) {
    if (state.compare_exchange_strong(expected, kSignalEnds)) actions.End(sig);
    return;
  }
  if (!StopMarked() || !state.compare_exchange_strong(expected, kSignalStops)) return;
  marks.fetch_and(~Bit(SIGTSTP));
  if (waiting == kWaiting) {
    StopHere(SIGTSTP);
  } else if (!stop_put_off.exchange(true)) {
    actions.GiveBack();
  }
  SetState(waiting);
}

// A stop the working thread handed over.
void StopHandedOver() {
  uint32_t expected = kHandOver;
  if (!state.compare_exchange_strong(expected, kSignalStops)) return;
  StopHere(hand_over_signal.load());
  SetState(resume.load());
}

void* TakeSignals(void*) {
  signal_thread_id.store(static_cast<pid_t>(syscall(SYS_gettid)));
  // When the oldest mark not acted on came (0 while there is none): from
  // then on the thread looks again every millisecond.
  int64_t since = 0;
  while (true) {
    // A hand-over made before the thread knew its id waits for no wake.
    if (state.load() == kHandOver) StopHandedOver();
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
      if (state.load() == kWorkingEnds && info.si_pid == getpid() && IsOutsideEndingSignal(sig))
        PassOnAndPark(sig);
      MarkWithPending(sig, info, taken_set);
      in_hand.store(false);
    }
    const uint32_t now = state.load();
    // The working thread ends the run: no signal that comes now changes
    // that, and none is taken any more (QuietSignalThread).
    if (now == kWorkingEnds) {
      signal_thread_parked.store(true);
      ParkForever();
    }
    if (now == kHandOver) {
      StopHandedOver();
      since = 0;
      continue;
    }
    if (now == kSignalEnds || now == kWorkingEnds || !Unacted()) {
      since = 0;
      continue;
    }
    if (since == 0) since = MonotonicMs();
    if ((now != kWaiting && now != kFileWaiting) || MonotonicMs() - since < kSignalGraceMs)
      continue;
    Act(now);
    since = 0;
  }
  return nullptr;
}

}  // namespace

void ParkForever() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, nullptr);
  while (true) pause();
}

void StartSignalThread(const SignalActions& given) {
  actions = given;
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
  if (!started) pthread_sigmask(SIG_UNBLOCK, &taken_set, nullptr);
}

void EnterWait(WaitKind kind) {
  if (!started) return;
  uint32_t expected = kRunning;
  state.compare_exchange_strong(expected, kind == WaitKind::File ? kFileWaiting : kWaiting);
}

void LeaveWait() {
  uint32_t now = state.load(std::memory_order_relaxed);
  if (now == kRunning) return;
  while (true) {
    if (now == kWaiting || now == kFileWaiting) {
      if (state.compare_exchange_strong(now, kRunning)) break;
      continue;
    }
    if (now == kSignalEnds) ParkForever();
    // Not a wait of this thread's: its own ending goes on.
    if (now != kSignalStops) return;
    WaitWhileState(kSignalStops);
    now = state.load();
  }
  if (stop_put_off.exchange(false)) StopWithSignalThread(SIGTSTP);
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

bool SignalMarked() { return marks.load(std::memory_order_relaxed) != 0; }

int MarkedEnding() {
  const uint64_t endings = marks.load() & ~kNotEndings;
  return endings == 0 ? 0 : __builtin_ctzll(endings) + 1;
}

bool BreakMarked() { return (marks.load() & Bit(SIGINT)) != 0; }

bool TakeBreakMark() { return (marks.fetch_and(~Bit(SIGINT)) & Bit(SIGINT)) != 0; }

bool StopMarked() { return (marks.load() & Bit(SIGTSTP)) != 0; }

bool TakeStopMark() { return (marks.fetch_and(~Bit(SIGTSTP)) & Bit(SIGTSTP)) != 0; }

bool ResizeMarked() { return (marks.load(std::memory_order_relaxed) & Bit(SIGWINCH)) != 0; }

bool TakeResizeMark() { return (marks.fetch_and(~Bit(SIGWINCH)) & Bit(SIGWINCH)) != 0; }

void StopWithSignalThread(int sig) {
  const int saved_errno = errno;
  uint32_t now = state.load();
  while (true) {
    if (now == kSignalEnds) ParkForever();
    if (!started || now == kWorkingEnds) {
      StopProcessBy(sig);
      errno = saved_errno;
      return;
    }
    if (now == kSignalStops) {
      // The signal thread's stop under way is this one too.
      WaitWhileState(kSignalStops);
      if (state.load() == kSignalEnds) ParkForever();
      errno = saved_errno;
      return;
    }
    if (now == kHandOver) break;
    resume.store(now);
    hand_over_signal.store(sig);
    if (state.compare_exchange_strong(now, kHandOver)) break;
  }
  WakeSignalThread();
  while ((now = state.load()) == kHandOver || now == kSignalStops) WaitWhileState(now);
  if (now == kSignalEnds) ParkForever();
  errno = saved_errno;
}

void ClaimEnding() { state.store(kWorkingEnds); }

void QuietSignalThread() {
  if (!started || state.load() != kWorkingEnds) return;
  if (static_cast<pid_t>(syscall(SYS_gettid)) == signal_thread_id.load()) return;
  WakeSignalThread();
  for (int turn = 0; turn < 500 && !signal_thread_parked.load(); ++turn) {
    struct timespec moment = {0, 100'000};
    nanosleep(&moment, nullptr);
  }
}

bool EndingClaimed() { return state.load(std::memory_order_relaxed) == kWorkingEnds; }

EndingTurn TakeEndingTurn() {
  uint32_t now = state.load();
  while (true) {
    if (now == kSignalEnds || now == kSignalStops || now == kHandOver)
      return EndingTurn::SignalThread;
    if (now == kWorkingEnds) return EndingTurn::WorkingEnding;
    if (state.compare_exchange_weak(now, kWorkingEnds)) return EndingTurn::Act;
  }
}

void ResetSignalMarks() {
  marks.store(0);
  state.store(kRunning);
  stop_put_off.store(false);
  in_hand.store(false);
}
