// SPDX-License-Identifier: MIT
#include "screen/terminal_modes.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>

#include "runtime/clock.h"
#include "runtime/signal_turn.h"
#include "runtime/write_all.h"
#include "screen/ending_reset.h"

namespace {

// The terminal the run uses and its modes, set once it is noted.
struct Modes {
  int Tty = -1;
  TerminalUse Use = TerminalUse::Panes;
  bool Noted = false;
  struct termios Found = {};
  struct termios Run = {};
};

Modes modes;

// Read and set by the signal thread and the handlers as well; atomics, put
// back one by one.
std::atomic<int> taken{0};          // the run's modes are (or are being put) on the terminal
std::atomic<int> redraw{0};         // the panes are to be drawn anew after a continue
std::atomic<int> taken_at_stop{0};  // the run's modes were on it at the last stop

// Async-signal-safe from here on.

// A job in the background has no say over the terminal; one whose terminal
// is not its controlling terminal counts as in the foreground.
bool InForeground() {
  const pid_t group = tcgetpgrp(modes.Tty);
  return group < 0 || group == getpgrp();
}

// The modes set now, not after the output drains, carried on when a signal
// interrupts the call.
void SetModesNow(const struct termios& to) {
  while (tcsetattr(modes.Tty, TCSANOW, &to) != 0 && errno == EINTR) {
  }
}

}  // namespace

bool TerminalInBackground() { return modes.Tty >= 0 && !InForeground(); }

void GiveBackForEnding(const char* before, size_t beforeLength, int64_t deadlineMs) {
  const bool was_taken = taken.exchange(0) != 0;
  // In the background the terminal is the foreground job's: nothing is
  // written to it and no mode set (the modes were given back at the stop
  // that put the run there).
  if (TerminalInBackground()) return;
  if (beforeLength > 0 && modes.Tty >= 0)
    WriteWithin(modes.Tty, std::string_view(before, beforeLength), deadlineMs);
  if (!was_taken) return;
  const std::string_view reset = EndingReset();
  if (!reset.empty()) WriteWithin(modes.Tty, reset, deadlineMs);
  // Not waiting for the output to drain: a terminal stopped with Ctrl-S must
  // not hold the ending up.
  SetModesNow(modes.Found);
}

void GiveBackForStop() {
  const int saved_errno = errno;
  const bool was_taken = taken.load() != 0;
  GiveBackForEnding(nullptr, 0, MonotonicMs() + kSignalGraceMs);
  // Kept over a stop that gave nothing back: a run stopped again while in
  // the background still takes the terminal once in the foreground.
  if (was_taken) taken_at_stop.store(1);
  errno = saved_errno;
}

bool TakeBackAfterStop() {
  const int saved_errno = errno;
  const bool was_taken = taken_at_stop.load() != 0;
  // The panes wait for the foreground, as a job that writes to its
  // terminal from the background does; plain lines go on without.
  if (was_taken && modes.Use == TerminalUse::Panes && !InForeground()) {
    errno = saved_errno;
    return false;
  }
  if (was_taken && InForeground()) {
    taken_at_stop.store(0);
    taken.store(1);
    if (tcsetattr(modes.Tty, TCSANOW, &modes.Run) != 0) taken.store(0);
    if (modes.Use == TerminalUse::Panes) redraw.store(1);
  }
  errno = saved_errno;
  return true;
}

bool NoteTerminal(int fd, TerminalUse use) {
  if (isatty(fd) == 0) return false;
  struct termios found = {};
  if (tcgetattr(fd, &found) != 0) return false;
  modes.Tty = fd;
  modes.Use = use;
  modes.Found = found;
  modes.Run = found;
  // No echo at all: with echo on and only its control characters off, an
  // arrow key typed would move the cursor. ECHONL would echo Enter even so.
  modes.Run.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ECHOCTL));
  modes.Noted = true;
  return true;
}

void SetRunModes() {
  // Plain lines in the background do without: changing the modes would stop
  // the job until it is in the foreground. The panes wait for it. Taken
  // before the modes are set, so that an ending meanwhile puts them back.
  if (modes.Use == TerminalUse::Panes || InForeground()) {
    taken.store(1);
    if (tcsetattr(modes.Tty, TCSANOW, &modes.Run) != 0) taken.store(0);
  }
}

bool RedrawPending() { return redraw.load(std::memory_order_relaxed) != 0; }

bool TakeRedraw() { return redraw.exchange(0) != 0; }

void DiscardTypedAhead() {
  // What is typed in the background is the foreground job's.
  if (TerminalInBackground()) return;
  if (isatty(STDIN_FILENO) != 0) {
    tcflush(STDIN_FILENO, TCIFLUSH);
  } else if (modes.Noted) {
    tcflush(modes.Tty, TCIFLUSH);
  }
}

void GiveBackTerminalModes() {
  if (!modes.Noted || taken.load() == 0) return;
  if (WritesBounded()) {
    SetModesNow(modes.Found);
  } else {
    // Draining keeps what was sent in order; typed-ahead input stays. A
    // drain that fails otherwise than by a signal sets the modes at once.
    // The drain waits for as long as the terminal holds its output (Ctrl-S):
    // a wait the signal thread may take over.
    int done = -1;
    EnterWait();
    while ((done = tcsetattr(modes.Tty, TCSADRAIN, &modes.Found)) != 0 && errno == EINTR) {
    }
    LeaveWait();
    if (done != 0) SetModesNow(modes.Found);
  }
  taken.store(0);
}

void ResetTerminalModes() {
  modes = Modes{};
  taken.store(0);
  redraw.store(0);
  taken_at_stop.store(0);
  ForgetEndingReset();
}
