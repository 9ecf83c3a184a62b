// SPDX-License-Identifier: MIT
#include "screen/signal_actions.h"

void TakeOver(int sig, void (*handler)(int), const sigset_t& mask) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_mask = mask;
  action.sa_flags = SA_RESTART;
  struct sigaction found = {};
  if (sigaction(sig, &action, &found) != 0) return;
  // Finding handler itself, as on a second call, keeps the new action; SIG_IGN or a foreign
  // handler returns with its own mask and flags.
  if (found.sa_handler != SIG_DFL && found.sa_handler != handler) sigaction(sig, &found, nullptr);
}

void SetDefault(int sig) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

void Unblock(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  // If sig is already pending, it is delivered before this call returns, so its disposition must
  // be set first.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}
