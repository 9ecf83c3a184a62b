#include "runtime/number_text.h"

std::string FormatNumber(int32_t value, int16_t width) {
  // The magnitude in 64 bits, so that -2147483648 needs no special case.
  int64_t magnitude = value < 0 ? -int64_t{value} : int64_t{value};
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits.insert(digits.begin(), '-');
  if (width > 0 && static_cast<size_t>(width) > digits.size()) {
    digits.insert(0, static_cast<size_t>(width) - digits.size(), ' ');
  }
  return digits;
}
