// SPDX-License-Identifier: MIT
// Signed 32-bit arithmetic that ends the run with run-time error 215 on
// overflow, reported at the place of the operation (one per source line).
// Each is a test in the caller where it does not overflow.
#pragma once

#include <cstdint>

// The run-time error number of an arithmetic overflow.
constexpr int16_t kOverflowError = 215;

// Ends the run with run-time error 215 at the place given.
[[noreturn]] void OverflowStop(const char* file, int line);

// The exact result in 32 bits, or the run ended at the place given.
inline int32_t InRangeOrStop(int64_t exact, const char* file, int line) {
  if (exact < INT32_MIN || exact > INT32_MAX) OverflowStop(file, line);
  return static_cast<int32_t>(exact);
}

inline int32_t CheckedAdd(int32_t a, int32_t b, const char* file = __builtin_FILE(),
                          int line = __builtin_LINE()) {
  return InRangeOrStop(int64_t{a} + b, file, line);
}

inline int32_t CheckedSub(int32_t a, int32_t b, const char* file = __builtin_FILE(),
                          int line = __builtin_LINE()) {
  return InRangeOrStop(int64_t{a} - b, file, line);
}

inline int32_t CheckedMul(int32_t a, int32_t b, const char* file = __builtin_FILE(),
                          int line = __builtin_LINE()) {
  return InRangeOrStop(int64_t{a} * b, file, line);
}
