// SPDX-License-Identifier: MIT
#include "runtime/number_text.h"

#include <algorithm>
#include <cstring>

std::string FormatNumber(int32_t value, int16_t width) {
  // PutNumber blanks at least kNumberDigits characters, so even width 3 needs 11 before the
  // resize.
  std::string text(std::max<size_t>(kNumberDigits, width > 0 ? static_cast<size_t>(width) : 0),
                   ' ');
  text.resize(PutNumber(text.data(), value, width));
  return text;
}
