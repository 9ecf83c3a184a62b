// SPDX-License-Identifier: MIT
#include "screen/terminal_modes.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string_view>

#include "runtime/clock.h"
#include "runtime/signal_actions.h"
#include "runtime/signal_lists.h"
#include "runtime/signal_thread.h"
#include "runtime/write_all.h"

namespace {

int tty = -1;
TerminalUse use = TerminalUse::Panes;
bool have_modes = false;
struct termios found_modes = {};
struct termios run_modes = {};

// Read and set by the signal thread and the handlers as well.
std::atomic<int> taken{0};   // the run's modes are (or are being put) on the terminal
std::atomic<int> redraw{0};  // the panes are to be drawn anew after a continue
char reset_bytes[kMaxSignalResetBytes];
std::atomic<size_t> reset_length{0};

// Async-signal-safe from here on.

// A job in the background has no say over the terminal; one whose terminal
// is not its controlling terminal counts as in the foreground.
bool InForeground() {
  const pid_t group = tcgetpgrp(tty);
  return group < 0 || group == getpgrp();
}

// The modes set now, not after the output drains, carried on when a signal
// interrupts the call.
void SetModesNow(const struct termios& modes) {
  while (tcsetattr(tty, TCSANOW, &modes) != 0 && errno == EINTR) {
  }
}

// A fault, SIGPIPE, SIGXFSZ: the terminal as it was found, then the signal's
// own ending. One the signal thread's ending came before waits for it.
void OnOwnEndingSignal(int sig) {
  uint32_t previous = 0;
  const HandlerTurn turn = TakeHandlerTurn(true, previous);
  if (turn == HandlerTurn::SignalThread) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, nullptr);
    while (true) pause();
  }
  if (turn == HandlerTurn::Act) GiveBackForEnding(nullptr, 0, MonotonicMs() + kSignalGraceMs);
  EndProcessBy(sig);
}

// SIGTTIN, SIGTTOU: the terminal as it was found while stopped, taken again
// on continue; during the working thread's own ending, only the stop.
void OnTerminalStop(int sig) {
  const int saved_errno = errno;
  uint32_t previous = 0;
  const HandlerTurn turn = TakeHandlerTurn(false, previous);
  if (turn == HandlerTurn::Act) {
    StopWithTerminal(sig);
    ReleaseHandlerTurn(previous);
  } else if (turn == HandlerTurn::WorkingEnding) {
    StopProcessBy(sig);
  }
  errno = saved_errno;
}

}  // namespace

void GiveBackForEnding(const char* before, size_t beforeLength, int64_t deadlineMs) {
  const bool was_taken = taken.exchange(0) != 0;
  if (beforeLength > 0 && tty >= 0)
    WriteWithin(tty, std::string_view(before, beforeLength), deadlineMs);
  if (!was_taken) return;
  const size_t length = reset_length.load();
  if (length > 0) WriteWithin(tty, std::string_view(reset_bytes, length), deadlineMs);
  // Not waiting for the output to drain: a terminal stopped with Ctrl-S must
  // not hold the ending up.
  SetModesNow(found_modes);
}

void StopWithTerminal(int sig) {
  const int saved_errno = errno;
  const bool was_taken = taken.load() != 0;
  GiveBackForEnding(nullptr, 0, MonotonicMs() + kSignalGraceMs);
  StopProcessBy(sig);
  // Continued. The panes wait for the foreground, as a job that writes to
  // its terminal from the background does; plain lines go on without.
  if (was_taken && use == TerminalUse::Panes) {
    while (!InForeground()) StopProcessBy(SIGTTOU);
  }
  if (was_taken && InForeground()) {
    taken.store(1);
    if (tcsetattr(tty, TCSANOW, &run_modes) != 0) taken.store(0);
    if (use == TerminalUse::Panes) redraw.store(1);
  }
  errno = saved_errno;
}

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
  sigset_t mask;
  sigemptyset(&mask);
  for (int sig : kOwnEndingSignals) sigaddset(&mask, sig);
  for (int sig : kTerminalStopSignals) sigaddset(&mask, sig);
  sigset_t handled;
  sigemptyset(&handled);
  for (int sig : kOwnEndingSignals) {
    if (TakeOverUnlessIgnored(sig, OnOwnEndingSignal, mask)) sigaddset(&handled, sig);
  }
  for (int sig : kTerminalStopSignals) {
    if (TakeOverUnlessIgnored(sig, OnTerminalStop, mask)) sigaddset(&handled, sig);
  }
  // Unblocked, as a shell does for the jobs it starts, even where the parent
  // had them blocked: a fault or SIGTTOU blocked would not give the terminal
  // back, nor stop a run of the panes in the background.
  pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
  // Plain lines in the background do without: changing the modes would stop
  // the job until it is in the foreground. The panes wait for it. Taken
  // before the modes are set, so that an ending meanwhile puts them back.
  if (use == TerminalUse::Panes || InForeground()) {
    taken.store(1);
    if (tcsetattr(tty, TCSANOW, &run_modes) != 0) taken.store(0);
  }
  return true;
}

bool RedrawPending() { return redraw.load(std::memory_order_relaxed) != 0; }

bool TakeRedraw() { return redraw.exchange(0) != 0; }

void SetSignalResetBytes(const char* bytes, size_t length) {
  reset_length.store(0);
  if (length == 0 || length > kMaxSignalResetBytes) return;
  for (size_t i = 0; i < length; ++i) reset_bytes[i] = bytes[i];
  reset_length.store(length);
}

void DiscardTypedAhead() {
  if (isatty(STDIN_FILENO) != 0) {
    tcflush(STDIN_FILENO, TCIFLUSH);
  } else if (have_modes) {
    tcflush(tty, TCIFLUSH);
  }
}

void GiveBackTerminalModes() {
  if (!have_modes || taken.load() == 0) return;
  if (WritesBounded()) {
    SetModesNow(found_modes);
  } else {
    // Draining keeps what was sent in order; typed-ahead input stays. A
    // drain that fails otherwise than by a signal sets the modes at once.
    // The drain waits for as long as the terminal holds its output (Ctrl-S):
    // a wait the signal thread may take over.
    int done = -1;
    EnterWait();
    while ((done = tcsetattr(tty, TCSADRAIN, &found_modes)) != 0 && errno == EINTR) {
    }
    LeaveWait();
    if (done != 0) SetModesNow(found_modes);
  }
  taken.store(0);
}

void ResetTerminalModes() {
  tty = -1;
  have_modes = false;
  taken.store(0);
  redraw.store(0);
  reset_length.store(0);
}
