// SPDX-License-Identifier: MIT
#include "runtime/break_key.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t break_flag = 0;

void OnInterrupt(int) { break_flag = 1; }

}  // namespace

void InstallBreakHandler() {
  // An interrupt ignored from the start (a background job of a shell) stays
  // ignored: the user's Ctrl-C is meant for another program.
  struct sigaction found = {};
  if (sigaction(SIGINT, nullptr, &found) == 0 && found.sa_handler == SIG_IGN) return;
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // Interrupted reads and writes carry on; the break is acted on at the next check.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  // Unblocked, as a shell does for the jobs it starts: a parent that had it
  // blocked would otherwise make Ctrl-C do nothing.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

bool BreakPending() { return break_flag != 0; }

void TakeBreak() { break_flag = 0; }

void RecordBreak() { break_flag = 1; }
