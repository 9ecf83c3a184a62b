// SPDX-License-Identifier: MIT
#include "screen/terminal_modes.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "screen/signal_actions.h"
#include "screen/signal_sets.h"
#include "screen/signal_thread.h"

namespace {

// Signals whose default action stops the process and that a program may
// catch.
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

int tty = -1;
TerminalUse use = TerminalUse::Panes;
bool have_modes = false;
struct termios found_modes = {};
struct termios run_modes = {};
sigset_t ending_set;
sigset_t handled_set;

// What the handlers read or set.
volatile std::sig_atomic_t taken = 0;  // the run's modes are on the terminal
// Set by the stop handler on continue when the panes are to be drawn anew.
volatile std::sig_atomic_t redraw = 0;
// Set by SIGWINCH's handler; the size is read where the screen is updated.
volatile std::sig_atomic_t resized = 0;
// Set while the model holds changes the terminal has not been sent or while
// they are being written; a handler then leaves its signal in deferred.
volatile std::sig_atomic_t screen_busy = 0;
// The deferred signals, one bit each (bit n - 1 for signal n): all of them
// are kept, so that a stop sent after an ending does not take its place.
std::atomic<uint64_t> deferred{0};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the handlers change it");
char reset_bytes[kMaxSignalResetBytes];
volatile std::sig_atomic_t reset_length = 0;

// In a signal handler: only async-signal-safe calls from here on.

// A job in the background has no say over the terminal; one whose terminal
// is not its controlling terminal counts as in the foreground.
bool InForeground() {
  const pid_t group = tcgetpgrp(tty);
  return group < 0 || group == getpgrp();
}

// Signals sent from outside, which may wait for an update to be written; a
// fault would come back at once, and SIGTTIN, SIGTTOU or SIGPIPE come from
// the very write that would wait.
bool Holdable(int sig) {
  if (sig == SIGTTIN || sig == SIGTTOU) return false;
  for (int own : kOwnEndingSignals) {
    if (sig == own) return false;
  }
  return true;
}

bool IsStopSignal(int sig) {
  for (int stop : kStopSignals) {
    if (sig == stop) return true;
  }
  return false;
}

uint64_t SignalBit(int sig) { return sig >= 1 && sig <= 64 ? uint64_t{1} << (sig - 1) : 0; }

// True when the signal is left to the holder of the busy flag.
bool Held(int sig) {
  if (screen_busy == 0 || taken == 0 || !Holdable(sig) || SignalBit(sig) == 0) return false;
  deferred.fetch_or(SignalBit(sig));
  return true;
}

int64_t NowMs() {
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Writes what the terminal takes of the bytes within kEndingWriteMs, and
// gives the rest up: a terminal held with Ctrl-S, or one that another write
// of the program holds, must not hold an ending up. The bytes go through a
// descriptor of the program's own opened without blocking, so that the flags
// of standard output, which the shell shares, stay as they are; where the
// terminal cannot be opened again, only what poll says it takes at once.
void WriteWithinBound(const char* bytes, size_t length) {
  char path[32] = "/proc/self/fd/";
  size_t at = 14;
  char digits[12];
  size_t count = 0;
  for (unsigned n = static_cast<unsigned>(tty); count == 0 || n != 0; n /= 10)
    digits[count++] = static_cast<char>('0' + n % 10);
  while (count > 0) path[at++] = digits[--count];
  path[at] = '\0';
  const int own = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  const int fd = own >= 0 ? own : tty;
  const int64_t deadline = NowMs() + kEndingWriteMs;
  while (length > 0) {
    const int64_t left = deadline - NowMs();
    if (left <= 0) break;
    struct pollfd ready = {fd, POLLOUT, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0 || (ready.revents & POLLOUT) == 0) break;
    const ssize_t done = write(fd, bytes, length);
    if (done > 0) {
      bytes += done;
      length -= static_cast<size_t>(done);
    } else if (done < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Another write of the program holds the terminal: a moment later.
      if (own >= 0) {
        struct timespec pause = {0, 5'000'000};
        nanosleep(&pause, nullptr);
      } else {
        break;
      }
    } else {
      break;
    }
  }
  if (own >= 0) close(own);
}

// The modes set now, not after the output drains, carried on when a signal
// interrupts the call.
void SetModesNow(const struct termios& modes) {
  while (tcsetattr(tty, TCSANOW, &modes) != 0 && errno == EINTR) {
  }
}

void GiveBackFromSignal(const char* before = nullptr, size_t beforeLength = 0) {
  if (taken == 0) return;
  taken = 0;
  if (beforeLength > 0) WriteWithinBound(before, beforeLength);
  if (reset_length > 0) WriteWithinBound(reset_bytes, static_cast<size_t>(reset_length));
  // Not waiting for the output to drain: a terminal stopped with Ctrl-S must
  // not hold the ending up.
  SetModesNow(found_modes);
}

void SetHandler(int sig, void (*handler)(int), const sigset_t& mask) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_mask = mask;
  action.sa_flags = SA_RESTART;
  sigaction(sig, &action, nullptr);
}


// The terminal as it was found, then the signal's own ending.
void OnEndingSignal(int sig) {
  if (Held(sig)) return;
  EndBySignal(sig);
}

// The mask of the stop handler: the ending signals wait until the terminal
// is given back or taken again; SIGTTOU stays open, so that a job continued
// in the background is stopped by the change of modes until it is in the
// foreground again.
sigset_t StopMask() {
  sigset_t mask = ending_set;
  sigaddset(&mask, SIGTSTP);
  sigaddset(&mask, SIGTTIN);
  return mask;
}

// Ctrl-Z, SIGTTIN, SIGTTOU: the terminal as it was found while stopped,
// taken again on continue.
void OnStopSignal(int sig) {
  if (Held(sig)) return;
  StopBySignal(sig);
}

}  // namespace

void StopBySignal(int sig) {
  const int saved_errno = errno;
  const bool was_taken = taken != 0;
  GiveBackFromSignal();
  SetDefault(sig);
  Unblock(sig);
  raise(sig);
  // Continued.
  SetHandler(sig, OnStopSignal, StopMask());
  if (was_taken && (use == TerminalUse::Panes || InForeground())) {
    if (tcsetattr(tty, TCSANOW, &run_modes) == 0) taken = 1;
    if (use == TerminalUse::Panes) redraw = 1;
  }
  errno = saved_errno;
}

void EndAsBreak(const char* before, size_t beforeLength) {
  DiscardTypedAhead();
  if (taken != 0) {
    GiveBackFromSignal(before, beforeLength);
  } else if (beforeLength > 0 && tty >= 0) {
    WriteWithinBound(before, beforeLength);
  }
  _exit(255);
}

void EndBySignal(int sig, const char* before, size_t beforeLength) {
  GiveBackFromSignal(before, beforeLength);
  SetDefault(sig);
  Unblock(sig);
  raise(sig);
}

namespace {


// A resize is only noted.
void OnResize(int) { resized = 1; }

void CollectSignals() {
  sigemptyset(&ending_set);
  for (int sig : kOutsideEndingSignals) sigaddset(&ending_set, sig);
  // The faults are among them: the terminal is given back before the core
  // is dumped.
  for (int sig : kOwnEndingSignals) sigaddset(&ending_set, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&ending_set, sig);
  handled_set = ending_set;
  for (int sig : kStopSignals) sigaddset(&handled_set, sig);
}

void InstallHandlers() {
  for (int sig : kOutsideEndingSignals) TakeOver(sig, OnEndingSignal, handled_set);
  for (int sig : kOwnEndingSignals) TakeOver(sig, OnEndingSignal, handled_set);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) TakeOver(sig, OnEndingSignal, handled_set);
  const sigset_t stop_mask = StopMask();
  for (int sig : kStopSignals) TakeOver(sig, OnStopSignal, stop_mask);
}

}  // namespace

bool TakeTerminalModes(int fd, TerminalUse terminalUse) {
  if (isatty(fd) == 0) return false;
  struct termios found = {};
  if (tcgetattr(fd, &found) != 0) return false;
  tty = fd;
  use = terminalUse;
  found_modes = found;
  run_modes = found;
  // No echo at all: with echo on and only its control characters off, an
  // arrow key typed would move the cursor. ECHONL would echo Enter even so.
  run_modes.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ECHOCTL));
  have_modes = true;
  CollectSignals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &handled_set, &previous);
  InstallHandlers();
  // Plain lines in the background do without: changing the modes would stop
  // the job until it is in the foreground. The panes wait for it.
  if (use == TerminalUse::Panes || InForeground()) {
    Unblock(SIGTTOU);
    if (tcsetattr(tty, TCSADRAIN, &run_modes) == 0) taken = 1;
  }
  // The signals handled here are unblocked, as a shell does for the jobs it
  // starts, even where the parent had them blocked: otherwise a Ctrl-C or a
  // kill would wait for ever. Those found ignored stay ignored.
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&handled_set, sig) == 1) sigdelset(&previous, sig);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return true;
}

void SetScreenBusy(bool busy) { screen_busy = busy ? 1 : 0; }

bool SignalDeferred() { return deferred.load(std::memory_order_relaxed) != 0; }

void RaiseDeferredSignal() {
  if (screen_busy != 0) return;
  // An ending first: it makes the stops sent with it moot.
  uint64_t waiting = deferred.load();
  while (waiting != 0) {
    int sig = 0;
    for (int n = 1; n <= 64 && sig == 0; ++n) {
      if ((waiting & SignalBit(n)) != 0 && !IsStopSignal(n)) sig = n;
    }
    for (int n = 1; n <= 64 && sig == 0; ++n) {
      if ((waiting & SignalBit(n)) != 0) sig = n;
    }
    deferred.fetch_and(~SignalBit(sig));
    raise(sig);
    waiting = deferred.load();
  }
}

void FollowResizes() {
  struct sigaction action = {};
  action.sa_handler = OnResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  struct sigaction found = {};
  if (sigaction(SIGWINCH, &action, &found) != 0) return;
  if (found.sa_handler == SIG_IGN) {
    sigaction(SIGWINCH, &found, nullptr);
  } else {
    Unblock(SIGWINCH);
  }
}

void StopFollowingResizes() {
  struct sigaction found = {};
  if (sigaction(SIGWINCH, nullptr, &found) != 0 || found.sa_handler != OnResize) return;
  SetDefault(SIGWINCH);
}

bool ResizePending() { return resized != 0; }

bool TakeResize() {
  if (resized == 0) return false;
  resized = 0;
  return true;
}

bool RedrawPending() { return redraw != 0; }

bool TakeRedraw() {
  if (redraw == 0) return false;
  redraw = 0;
  return true;
}

void SetSignalResetBytes(const char* bytes, size_t length) {
  reset_length = 0;
  if (length == 0 || length > kMaxSignalResetBytes) return;
  for (size_t i = 0; i < length; ++i) reset_bytes[i] = bytes[i];
  std::atomic_signal_fence(std::memory_order_seq_cst);
  reset_length = static_cast<std::sig_atomic_t>(length);
}

void DiscardTypedAhead() {
  if (isatty(STDIN_FILENO) != 0) {
    tcflush(STDIN_FILENO, TCIFLUSH);
  } else if (have_modes) {
    tcflush(tty, TCIFLUSH);
  }
}

void GiveBackTerminalModes() {
  if (!have_modes) return;
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &handled_set, &previous);
  if (taken != 0) {
    // Draining keeps what was sent in order; typed-ahead input stays. A
    // drain that fails otherwise than by a signal sets the modes at once.
    // The drain waits for as long as the terminal holds its output (Ctrl-S):
    // a wait, whose ending signals the signal thread takes.
    int done = -1;
    EnterWait();
    while ((done = tcsetattr(tty, TCSADRAIN, &found_modes)) != 0 && errno == EINTR) {
    }
    if (done != 0) SetModesNow(found_modes);
    taken = 0;
    LeaveWait();
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}
