// SPDX-License-Identifier: MIT
#include "runtime/number_text.h"

#include <algorithm>
#include <cstring>

std::string FormatNumber(int32_t value, int16_t width) {
  std::string text(std::max<size_t>(kNumberDigits, width > 0 ? static_cast<size_t>(width) : 0), ' ');
  text.resize(PutNumber(text.data(), value, width));
  return text;
}

size_t PutNumber(char* out, int32_t value, int16_t width) {
  // The magnitude as unsigned, so that -2147483648 needs no special case.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  size_t length = value < 0 ? 2 : 1;
  for (uint32_t rest = magnitude; rest >= 10; rest /= 10) ++length;
  const size_t field = width > 0 ? std::max(static_cast<size_t>(width), length) : length;
  // Blanks over the room a field of every width has, in one store of known
  // size; a wider field's further blanks apart.
  std::memset(out, ' ', kNumberDigits);
  if (field > kNumberDigits) std::memset(out + kNumberDigits, ' ', field - kNumberDigits);
  // The digits from the right end of the field.
  char* at = out + field;
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--at = '-';
  return field;
}
