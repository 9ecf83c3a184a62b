// SPDX-License-Identifier: MIT
#include "runtime/signal_actions.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

// Wraps sigaction and pthread_sigmask without state of its own; stopping or ending the process
// sets the default action first, then raises the signal and unblocks it so that it is delivered.
bool TakeOverUnlessIgnored(int sig, void (*handler)(int), const sigset_t& mask) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_mask = mask;
  action.sa_flags = SA_RESTART;
  struct sigaction found = {};
  if (sigaction(sig, &action, &found) != 0) return false;
  if (found.sa_handler != SIG_IGN) return true;
  sigaction(sig, &found, nullptr);
  return false;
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
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void StopProcessBy(int sig) {
  struct sigaction found = {};
  struct sigaction stop = {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(sig, &stop, &found);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, &only, &mask);
  // Pending on this thread until it is unblocked, then the stop: the
  // process is stopped before the unblocking call returns.
  raise(sig);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  // Blocks sig again if the caller had it blocked, as it normally is inside sig's own handler.
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  sigaction(sig, &found, nullptr);
}

void EndProcessBy(int sig) {
  // Nothing is written from here on: standard error goes to /dev/null, so
  // that no report an emulator makes of the signal's ending (qemu-user
  // writes one) can hold the ending on a terminal that takes no output
  // (Ctrl-S).
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, STDERR_FILENO);
    close(null);
  }
  SetDefault(sig);
  raise(sig);
  Unblock(sig);
  _exit(128 + sig);
}
