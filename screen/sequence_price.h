// SPDX-License-Identifier: MIT
// The length of a sequence with parameters (a cursor move), worked out once
// from its text: the bytes that are always there and, for each number it
// formats, the parameter it comes from and what is added to it. A move is
// then priced for any parameters without formatting the sequence, which is
// done only for the move chosen.
#pragma once

#include <cstddef>
#include <cstdint>

// The most numbers a priced sequence formats.
constexpr int kPricedNumbers = 4;

// What a price cannot tell: the sequence must be formatted to be measured.
constexpr size_t kUnpriced = SIZE_MAX;

struct SequencePrice {
  // False where the text does something the length cannot be told from
  // without formatting it (a condition, a variable, arithmetic other than
  // adding a constant, a parameter past the second, a string, a number in
  // octal or hexadecimal), or where it is a bare line feed, whose cost
  // depends on the line's output processing.
  bool Known = false;
  int Count = 0;     // numbers formatted
  size_t Fixed = 0;  // bytes that do not depend on the parameters
  struct Number {
    int Param;  // 0 for the first parameter, 1 for the second
    int Offset;
    int Width;  // the least number of bytes (%3d), 0 for none
    bool Char;  // %c: one byte whatever the value
  } Numbers[kPricedNumbers] = {};
};

// Works out the price of a sequence from its text; not Known for null.
SequencePrice PriceSequence(const char* sequence);

// The length of the sequence with parameters a and b filled in, or
// kUnpriced where the price cannot tell (not Known, or a %c of a value
// that is no single byte of text).
size_t PricedLength(const SequencePrice& price, int a, int b);
