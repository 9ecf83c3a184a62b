// SPDX-License-Identifier: MIT
// The monotonic clock, as the program reads it: for the frame pacing, the
// age of held output, the signal thread's grace and an ending's bound.
// Async-signal-safe.
#pragma once

#include <time.h>

#include <cstdint>

// Nanoseconds on the monotonic clock.
inline int64_t MonotonicNanoseconds() {
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Milliseconds on the monotonic clock.
inline int64_t MonotonicMs() { return MonotonicNanoseconds() / 1'000'000; }

// Nanoseconds on the coarse monotonic clock: a tick of a few milliseconds,
// read without the time stamp counter, for ages of 15 ms and more.
inline int64_t CoarseNanoseconds() {
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}
