// SPDX-License-Identifier: MIT
#include "screen/terminal_signals.h"

#include <pthread.h>

#include <csignal>

#include "runtime/clock.h"
#include "runtime/signal_actions.h"
#include "runtime/signal_lists.h"
#include "runtime/signal_turn.h"

namespace {

// A fault, SIGPIPE, SIGXFSZ: the terminal as it was found, then the signal's
// own ending. One the signal thread's ending came before waits for it.
void OnOwnEndingSignal(int sig) {
  const EndingTurn turn = TakeEndingTurn();
  if (turn == EndingTurn::SignalThread) ParkForever();
  if (turn == EndingTurn::Act) GiveBackForEnding(nullptr, 0, MonotonicMs() + kSignalGraceMs);
  EndProcessBy(sig);
}

// SIGTTIN, SIGTTOU: the run stopped as Ctrl-Z stops it, the terminal given
// back while stopped; during the working thread's own ending, only the
// stop.
void OnTerminalStop(int sig) { HandStopOver(sig); }

// Takes the handlers over, each signal's mask blocking them all while it
// runs, and unblocks them, as a shell does for the jobs it starts, even
// where the parent had them blocked: a fault or SIGTTOU blocked would not
// give the terminal back, nor stop a run of the panes in the background.
void TakeHandlers() {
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
  pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
}

}  // namespace

bool TakeTerminalForRun(int fd, TerminalUse use) {
  if (!NoteTerminal(fd, use)) return false;
  TakeHandlers();
  SetRunModes();
  return true;
}
