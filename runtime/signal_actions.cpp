// SPDX-License-Identifier: MIT
#include "runtime/signal_actions.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdint>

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

namespace {

// The mask of the "SigIgn:" line of /proc/self/status (bit n - 1 for signal
// n); false where the file or the line cannot be read.
bool ReadIgnoredMask(uint64_t& mask) {
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The whole file is about 1.5 KiB; SigIgn comes well within this.
  char text[4096];
  size_t length = 0;
  while (length < sizeof text) {
    const ssize_t got = read(fd, text + length, sizeof text - length);
    if (got <= 0) break;
    length += static_cast<size_t>(got);
  }
  close(fd);
  static constexpr char kKey[] = "\nSigIgn:";
  constexpr size_t kKeyLength = sizeof kKey - 1;
  for (size_t at = 0; at + kKeyLength <= length; ++at) {
    size_t k = 0;
    while (k < kKeyLength && text[at + k] == kKey[k]) ++k;
    if (k < kKeyLength) continue;
    size_t p = at + kKeyLength;
    while (p < length && (text[p] == '\t' || text[p] == ' ')) ++p;
    uint64_t value = 0;
    size_t digits = 0;
    for (; p < length && digits < 16; ++p, ++digits) {
      const char c = text[p];
      const int nibble = c >= '0' && c <= '9'   ? c - '0'
                         : c >= 'a' && c <= 'f' ? c - 'a' + 10
                         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                : -1;
      if (nibble < 0) break;
      value = value << 4 | static_cast<uint64_t>(nibble);
    }
    if (digits == 0) return false;
    mask = value;
    return true;
  }
  return false;
}

}  // namespace

void FindIgnoredSignals(sigset_t& ignored) {
  sigemptyset(&ignored);
  uint64_t mask = 0;
  const bool read = ReadIgnoredMask(mask);
  for (int sig = 1; sig < NSIG && sig <= 64; ++sig) {
    bool is_ignored = false;
    if (read) {
      is_ignored = (mask >> (sig - 1) & 1) != 0;
    } else {
      struct sigaction found = {};
      is_ignored = sigaction(sig, nullptr, &found) == 0 && found.sa_handler == SIG_IGN;
    }
    if (is_ignored) sigaddset(&ignored, sig);
  }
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
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  sigaction(sig, &found, nullptr);
}

void EndProcessBy(int sig) {
  SetDefault(sig);
  raise(sig);
  Unblock(sig);
  _exit(128 + sig);
}
