// SPDX-License-Identifier: MIT
// Decimal text of a number, right-aligned in a field, and fixed-width
// digits.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// The longest decimal text of an int32_t: a sign and ten digits.
constexpr size_t kNumberDigits = 11;

// The decimal digits of value (with a minus sign when negative), padded with
// blanks on the left to width characters; a longer text is never cut.
std::string FormatNumber(int32_t value, int16_t width);

// The two digits of every number below 100, in order: "00", "01", ... "99".
inline constexpr auto kDigitPairs = [] {
  struct Pairs {
    char Text[200];
  } pairs = {};
  for (int i = 0; i < 100; ++i) {
    pairs.Text[2 * i] = static_cast<char>('0' + i / 10);
    pairs.Text[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The number of decimal digits of magnitude.
inline size_t DigitCount(uint32_t magnitude) {
  size_t count = 1;
  for (uint32_t bound = 10; magnitude >= bound; bound *= 10) {
    ++count;
    if (bound == 1'000'000'000) break;
  }
  return count;
}

// Writes the text FormatNumber(value, width) gives from out on, into room
// for the larger of width and kNumberDigits characters, all of which it may
// fill. Returns the length of the text. Inline: a track line puts six.
// Written here rather than with std::to_chars, which makes a run over
// 65,535 tracks into /dev/null take a fifth longer (3.6 to 4.4 ms, 56 to 76
// million instructions).
inline size_t PutNumber(char* out, int32_t value, int16_t width) {
  // The magnitude as unsigned, so that -2147483648 needs no special case.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  const size_t length = DigitCount(magnitude) + (value < 0 ? size_t{1} : size_t{0});
  const size_t field = width > 0 ? std::max(static_cast<size_t>(width), length) : length;
  // Blanks over the room a field of every width has, in one store of known
  // size; a wider field's further blanks apart.
  std::memset(out, ' ', kNumberDigits);
  if (field > kNumberDigits) std::memset(out + kNumberDigits, ' ', field - kNumberDigits);
  // The digits from the right end of the field, two at a time.
  char* at = out + field;
  while (magnitude >= 100) {
    at -= 2;
    std::memcpy(at, kDigitPairs.Text + 2 * (magnitude % 100), 2);
    magnitude /= 100;
  }
  if (magnitude >= 10) {
    at -= 2;
    std::memcpy(at, kDigitPairs.Text + 2 * magnitude, 2);
  } else {
    *--at = static_cast<char>('0' + magnitude);
  }
  if (value < 0) *--at = '-';
  return field;
}

// Writes the last `count` digits of value in base (10 or 16, capital
// letters), with zeros on the left where it has fewer, from out on.
inline void PutFixedDigits(char* out, uint32_t value, int base, size_t count) {
  char digits[32];
  const size_t length =
      static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value, base).ptr - digits);
  for (size_t i = 0; i < count; ++i) {
    const char digit = i + length < count ? '0' : digits[i + length - count];
    out[i] = digit >= 'a' ? static_cast<char>(digit - 'a' + 'A') : digit;
  }
}
