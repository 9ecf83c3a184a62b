// SPDX-License-Identifier: MIT
// The signals the program takes over, by where they come from.
#pragma once

#include <csignal>

// Signals sent from outside the process whose default action ends it,
// besides SIGINT (the break key) and the real-time signals.
inline constexpr int kOutsideEndingSignals[] = {
    SIGHUP,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// Signals that the process's own doing raises and whose default action ends
// it: the faults, an abort, a write to a closed pipe, a file grown past its
// limit.
inline constexpr int kOwnEndingSignals[] = {SIGILL,  SIGTRAP, SIGABRT, SIGBUS, SIGFPE,
                                            SIGSEGV, SIGPIPE, SIGXFSZ, SIGSYS};

// Signals that a background job's use of its terminal raises, whose default
// action stops the process.
inline constexpr int kTerminalStopSignals[] = {SIGTTIN, SIGTTOU};

// True for a signal whose default action ends the process and that is sent
// from outside it: one of kOutsideEndingSignals or a real-time signal.
inline bool IsOutsideEndingSignal(int sig) {
  if (sig >= SIGRTMIN && sig <= SIGRTMAX) return true;
  for (int ending : kOutsideEndingSignals) {
    if (sig == ending) return true;
  }
  return false;
}
