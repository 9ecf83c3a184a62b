// SPDX-License-Identifier: MIT
#include "runtime/break_key.h"

#include <atomic>

namespace {

// Set by the signal thread, taken by the working thread.
std::atomic<bool> break_flag{false};

}  // namespace

bool BreakPending() { return break_flag.load(std::memory_order_relaxed); }

void TakeBreak() { break_flag.store(false); }

void RecordBreak() { break_flag.store(true); }
