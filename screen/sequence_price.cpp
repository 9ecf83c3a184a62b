// SPDX-License-Identifier: MIT
#include "screen/sequence_price.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// A value on the stack of the sequence's parameter language as far as it
// is known before the parameters are: a parameter plus a constant, or a
// constant alone (Param -1).
struct Value {
  int Param;
  int Offset;
};

// Deeper stacks than this are not priced.
constexpr int kStackDepth = 8;
// Constants of more digits than this, and sums past the largest offset,
// are not priced, so that no sum overflows.
constexpr int kConstantDigits = 6;
constexpr int64_t kLargestOffset = 1000000;

// The bytes of a decimal number as formatted: its digits and a sign.
size_t DecimalLength(int64_t value) {
  size_t length = value < 0 ? 2 : 1;
  for (int64_t rest = value < 0 ? -value : value; rest >= 10; rest /= 10) ++length;
  return length;
}

}  // namespace

SequencePrice PriceSequence(const char* sequence) {
  SequencePrice price;
  if (sequence == nullptr) return price;
  Value stack[kStackDepth];
  int depth = 0;
  bool incremented = false;
  for (const char* p = sequence; *p != '\0'; ++p) {
    if (*p != '%') {
      ++price.Fixed;
      continue;
    }
    ++p;
    if (*p == '%') {
      ++price.Fixed;
    } else if (*p == 'i') {
      // The first two parameters one more from here on.
      if (incremented) return {};
      incremented = true;
    } else if (*p == 'p') {
      if ((p[1] != '1' && p[1] != '2') || depth == kStackDepth) return {};
      stack[depth++] = {p[1] - '1', incremented ? 1 : 0};
      ++p;
    } else if (*p == '{') {
      int value = 0;
      int digits = 0;
      for (++p; IsDigit(*p); ++p) {
        if (++digits > kConstantDigits) return {};
        value = value * 10 + (*p - '0');
      }
      if (*p != '}' || digits == 0 || depth == kStackDepth) return {};
      stack[depth++] = {-1, value};
    } else if (*p == '\'') {
      if (p[1] == '\0' || p[2] != '\'' || depth == kStackDepth) return {};
      stack[depth++] = {-1, static_cast<unsigned char>(p[1])};
      p += 2;
    } else if (*p == '+' || *p == '-') {
      // A constant added to or taken from a parameter, or to a constant.
      if (depth < 2) return {};
      const Value right = stack[--depth];
      Value& left = stack[depth - 1];
      if (right.Param >= 0 && (*p == '-' || left.Param >= 0)) return {};
      const int64_t offset =
          static_cast<int64_t>(left.Offset) + (*p == '+' ? right.Offset : -right.Offset);
      if (offset > kLargestOffset || offset < -kLargestOffset) return {};
      left.Param = std::max(left.Param, right.Param);
      left.Offset = static_cast<int>(offset);
    } else {
      // A number formatted: %c, or %d with at most a width (%3d, %03d).
      int width = 0;
      if (*p == '0') ++p;
      for (; IsDigit(*p); ++p) {
        width = width * 10 + (*p - '0');
        if (width > 99) return {};
      }
      if ((*p != 'd' && (*p != 'c' || width != 0)) || depth == 0) return {};
      const Value value = stack[--depth];
      if (value.Param < 0) {
        // A constant's byte could be anything, a line feed among them.
        if (*p == 'c') return {};
        price.Fixed += std::max(static_cast<size_t>(width), DecimalLength(value.Offset));
        continue;
      }
      if (price.Count == kPricedNumbers) return {};
      price.Numbers[price.Count++] = {value.Param, value.Offset, width, *p == 'c'};
    }
  }
  // A lone byte of text may be a line feed.
  if (price.Count == 0 && price.Fixed == 1 && std::strchr(sequence, '\n') != nullptr) return {};
  price.Known = true;
  return price;
}

size_t PricedLength(const SequencePrice& price, int a, int b) {
  if (!price.Known) return kUnpriced;
  size_t length = price.Fixed;
  for (int i = 0; i < price.Count; ++i) {
    const SequencePrice::Number& number = price.Numbers[i];
    const int64_t value = static_cast<int64_t>(number.Param == 0 ? a : b) + number.Offset;
    if (number.Char) {
      // A byte of text from 1 to 255; the one byte of a line feed is not
      // its cost where the line's output processing adds a CR.
      if (value <= 0 || value > 255 || (price.Count == 1 && price.Fixed == 0 && value == '\n')) {
        return kUnpriced;
      }
      ++length;
    } else {
      length += std::max(static_cast<size_t>(number.Width), DecimalLength(value));
    }
  }
  return length;
}
