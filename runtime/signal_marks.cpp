// SPDX-License-Identifier: MIT
#include "runtime/signal_marks.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<uint64_t> marks{0};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "handlers read it");

// The marks that are not endings.
constexpr uint64_t kNotEndings = MarkBit(SIGINT) | MarkBit(SIGTSTP) | MarkBit(SIGWINCH);

}  // namespace

void MarkSignals(uint64_t bits) {
  if (bits != 0) marks.fetch_or(bits);
}

bool AnyMarkPending() { return marks.load(std::memory_order_relaxed) != 0; }

bool ActPending() { return (marks.load() & ~MarkBit(SIGWINCH)) != 0; }

bool MarkPending(int sig) { return (marks.load() & MarkBit(sig)) != 0; }

bool TakeMark(int sig) { return (marks.fetch_and(~MarkBit(sig)) & MarkBit(sig)) != 0; }

int PendingEnding() {
  const uint64_t endings = marks.load() & ~kNotEndings;
  return endings == 0 ? 0 : __builtin_ctzll(endings) + 1;
}

int PendingEndingOrBreak() {
  const int sig = PendingEnding();
  return sig != 0 ? sig : MarkPending(SIGINT) ? SIGINT : 0;
}

void ClearMarks() { marks.store(0); }
