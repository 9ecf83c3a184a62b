// SPDX-License-Identifier: MIT
#include "screen/terminal_modes.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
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
// The bytes an ending sends before it gives the modes back: in room of the
// program's own, or in room taken in the main flow for a longer reset and
// kept for the rest of the run (an ending may still be reading the room
// before it), so that no ending allocates.
constexpr size_t kOwnResetRoom = 128;
char own_reset_room[kOwnResetRoom];
std::atomic<char*> reset_bytes{own_reset_room};
size_t reset_room = kOwnResetRoom;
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
  const EndingTurn turn = TakeEndingTurn();
  if (turn == EndingTurn::SignalThread) ParkForever();
  if (turn == EndingTurn::Act) GiveBackForEnding(nullptr, 0, MonotonicMs() + kSignalGraceMs);
  EndProcessBy(sig);
}

// SIGTTIN, SIGTTOU: the run stopped as Ctrl-Z stops it (the signal thread
// makes the stop, the terminal given back while stopped); during the
// working thread's own ending, only the stop.
void OnTerminalStop(int sig) { StopWithSignalThread(sig); }

// Whether the run's modes were on the terminal when it was last given back
// for a stop.
std::atomic<int> taken_at_stop{0};

}  // namespace

bool TerminalInBackground() { return tty >= 0 && !InForeground(); }

void GiveBackForEnding(const char* before, size_t beforeLength, int64_t deadlineMs) {
  const bool was_taken = taken.exchange(0) != 0;
  // In the background the terminal is the foreground job's: nothing is
  // written to it and no mode set (the modes were given back at the stop
  // that put the run there).
  if (TerminalInBackground()) return;
  if (beforeLength > 0 && tty >= 0)
    WriteWithin(tty, std::string_view(before, beforeLength), deadlineMs);
  if (!was_taken) return;
  const size_t length = reset_length.load();
  if (length > 0) WriteWithin(tty, std::string_view(reset_bytes.load(), length), deadlineMs);
  // Not waiting for the output to drain: a terminal stopped with Ctrl-S must
  // not hold the ending up.
  SetModesNow(found_modes);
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
  if (was_taken && use == TerminalUse::Panes && !InForeground()) {
    errno = saved_errno;
    return false;
  }
  if (was_taken && InForeground()) {
    taken_at_stop.store(0);
    taken.store(1);
    if (tcsetattr(tty, TCSANOW, &run_modes) != 0) taken.store(0);
    if (use == TerminalUse::Panes) redraw.store(1);
  }
  errno = saved_errno;
  return true;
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

bool SetSignalResetBytes(std::string_view bytes) {
  reset_length.store(0);
  if (bytes.size() > reset_room) {
    char* room = static_cast<char*>(std::malloc(bytes.size()));
    if (room == nullptr) return false;
    reset_bytes.store(room);
    reset_room = bytes.size();
  }
  std::memcpy(reset_bytes.load(), bytes.data(), bytes.size());
  reset_length.store(bytes.size());
  return true;
}

void DiscardTypedAhead() {
  // What is typed in the background is the foreground job's.
  if (TerminalInBackground()) return;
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
  taken_at_stop.store(0);
  reset_length.store(0);
}
