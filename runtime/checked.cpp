#include "runtime/checked.h"

#include "runtime/stop.h"

namespace {

int32_t InRangeOrStop(int64_t exact, const char* file, int line) {
  if (exact < INT32_MIN || exact > INT32_MAX) RunTimeStop(kOverflowError, PlaceOf(file, line));
  return static_cast<int32_t>(exact);
}

}  // namespace

int32_t CheckedAdd(int32_t a, int32_t b, const char* file, int line) {
  return InRangeOrStop(int64_t{a} + b, file, line);
}

int32_t CheckedSub(int32_t a, int32_t b, const char* file, int line) {
  return InRangeOrStop(int64_t{a} - b, file, line);
}

int32_t CheckedMul(int32_t a, int32_t b, const char* file, int line) {
  return InRangeOrStop(int64_t{a} * b, file, line);
}
