// SPDX-License-Identifier: MIT
// A sequence's price against the sequence formatted by terminfo: the same
// length for every parameter where the price tells it, and no price where
// the text does what a price cannot follow.
#include "screen/sequence_price.h"

#include <gtest/gtest.h>

#include "screen/terminal_caps.h"

namespace {

struct PriceCase {
  const char* Sequence;
  bool Known;
};

constexpr PriceCase kCases[] = {
    {"\x1b[%i%p1%d;%p2%dH", true},
    {"\x1b[%p1%dC$<2*>", true},                  // padding is text to the costs
    {"\x1bY%p1%' '%+%c%p2%' '%+%c", true},       // one byte a coordinate
    {"\x1b[%p1%03dG%p2%2d", true},               // widths
    {"%p1%{1}%+%d;%p2%{30}%-%d;%{12}%d", true},  // constants added, taken, formatted
    {"%p1%d;%i%p1%d;%p2%d%%", true},             // a push before %i is not incremented
    {"static", true},
    {"\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m", false},  // a condition
    {"%p1%x", false},
    {"%p1%Pa%ga%d", false},  // a variable
    {"%p1%p2%+%d", false},   // two parameters added
    {"%p3%d", false},
    {"%d", false},  // nothing pushed
    {"%i%i%p1%d", false},
    {"\n", false},  // its cost depends on the line's output processing
    {"%p1%{10}%*%d", false},
    {"%p1%{999999}%+%{999999}%+%d", false},  // a sum past the largest offset
};

constexpr int kValues[] = {0, 1, 8, 9, 10, 11, 98, 99, 100, 223, 224, 998, 999, 1000, 12345};

TEST(SequencePrice, TellsTheLengthOfTheFormattedSequenceOrNothing) {
  for (const PriceCase& test : kCases) {
    const SequencePrice price = PriceSequence(test.Sequence);
    EXPECT_EQ(price.Known, test.Known) << test.Sequence;
    if (!price.Known) {
      EXPECT_EQ(PricedLength(price, 1, 1), kUnpriced) << test.Sequence;
      continue;
    }
    for (const int a : kValues) {
      for (const int b : kValues) {
        const size_t length = PricedLength(price, a, b);
        // A %c of a value past a byte's is left to the formatting.
        if (length == kUnpriced) {
          EXPECT_GT(a + b, 200) << test.Sequence;
          continue;
        }
        EXPECT_EQ(length, Expand(test.Sequence, a, b).size())
            << test.Sequence << " with " << a << ", " << b;
      }
    }
  }
}

TEST(SequencePrice, NoneForNullOrAStringParameter) {
  EXPECT_FALSE(PriceSequence(nullptr).Known);
  EXPECT_FALSE(PriceSequence("%p1%s").Known);
  EXPECT_FALSE(PriceSequence("%p1%l%d").Known);
  EXPECT_FALSE(PriceSequence("%p1%:-10s").Known);
}

}  // namespace
