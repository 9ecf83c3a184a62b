// SPDX-License-Identifier: MIT
// The track line's text: each field right-aligned in its width, and wider
// where its number needs it.
#include "app/track_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TrackLine, FieldsAreRightAlignedAndGrowWithTheirNumbers) {
  struct Case {
    uint32_t count;
    int32_t length;
    uint8_t l4, l3, l2, l1;
    const char* text;
  } cases[] = {
      {1, 0, 0, 0, 0, 0, "  Trk  1 length:        0    L4:   0 L3:   0 L2:   0 L1:   0"},
      {12, 1234, 0, 0, 4, 210, "  Trk 12 length:     1234    L4:   0 L3:   0 L2:   4 L1: 210"},
      {100, 99999999, 5, 245, 224, 255,
       "  Trk 100 length: 99999999    L4:   5 L3: 245 L2: 224 L1: 255"},
      {65535, 2147483647, 127, 255, 255, 255,
       "  Trk 65535 length: 2147483647    L4: 127 L3: 255 L2: 255 L1: 255"},
      // One past the most tracks a header declares: the last line listed.
      {65536, 100000000, 5, 245, 225, 0,
       "  Trk 65536 length: 100000000    L4:   5 L3: 245 L2: 225 L1:   0"},
  };
  for (const Case& c : cases) {
    const TrackLine line = TrackLineOf(c.count, c.length, c.l4, c.l3, c.l2, c.l1);
    EXPECT_EQ(std::string(TextOf(line)), c.text) << c.count;
  }
}

}  // namespace
