// Signed 32-bit arithmetic that ends the run with run-time error 215 on
// overflow, reported at the place of the operation (one per source line).
#pragma once

#include <cstdint>

int32_t CheckedAdd(int32_t a, int32_t b, const char* file = __builtin_FILE(),
                   int line = __builtin_LINE());
int32_t CheckedSub(int32_t a, int32_t b, const char* file = __builtin_FILE(),
                   int line = __builtin_LINE());
int32_t CheckedMul(int32_t a, int32_t b, const char* file = __builtin_FILE(),
                   int line = __builtin_LINE());

// The run-time error number of an arithmetic overflow.
constexpr int16_t kOverflowError = 215;
