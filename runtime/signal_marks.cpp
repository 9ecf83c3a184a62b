// SPDX-License-Identifier: MIT
#include "runtime/signal_marks.h"

#include <atomic>
#include <csignal>

// Marks are set and taken in single atomic steps, so threads doing both at once lose none of each
// other's changes.
std::atomic<uint64_t> SignalMarks{0};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "handlers read it");

namespace {

// The marks that are not endings.
constexpr uint64_t kNotEndings = MarkBit(SIGINT) | MarkBit(SIGTSTP) | MarkBit(SIGWINCH);

}  // namespace

void MarkSignals(uint64_t bits) {
  if (bits != 0) SignalMarks.fetch_or(bits);
}

bool ActPending() { return (SignalMarks.load() & ~MarkBit(SIGWINCH)) != 0; }

bool MarkPending(int sig) { return (SignalMarks.load() & MarkBit(sig)) != 0; }

// fetch_and returns the word from before the clearing, so only one of two racing takers gets true.
bool TakeMark(int sig) { return (SignalMarks.fetch_and(~MarkBit(sig)) & MarkBit(sig)) != 0; }

int PendingEnding() {
  const uint64_t endings = SignalMarks.load() & ~kNotEndings;
  // SIGHUP (1) with SIGTERM (15) is 0x4001, giving 0 + 1 = 1; zero is tested first because
  // __builtin_ctzll(0) is undefined.
  return endings == 0 ? 0 : __builtin_ctzll(endings) + 1;
}

int PendingEndingOrBreak() {
  const int sig = PendingEnding();
  return sig != 0 ? sig : MarkPending(SIGINT) ? SIGINT : 0;
}

void ClearMarks() { SignalMarks.store(0); }
