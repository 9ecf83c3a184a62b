// SPDX-License-Identifier: MIT
// The text of a track's line in the track pane: its number, its declared
// length and the length's four bytes, each right-aligned in a field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/number_text.h"

// The room of the longest track line: its texts, 38 characters, and six
// fields of widths below kNumberDigits, each at most kNumberDigits characters.
constexpr size_t kTrackLineRoom = 38 + 6 * kNumberDigits;

// A track line's text, made on the stack.
struct TrackLine {
  char Text[kTrackLineRoom];
  size_t Length;
};

// The line of track number count of length trklength, whose length bytes
// are l4 (the highest) to l1: "  Trk NN length: NNNNNNNN    L4: NNN L3: NNN
// L2: NNN L1: NNN", a field wider where its number needs it.
TrackLine TrackLineOf(uint32_t count, int32_t trklength, uint8_t l4, uint8_t l3, uint8_t l2,
                      uint8_t l1);

// The line's text.
inline std::string_view TextOf(const TrackLine& line) { return {line.Text, line.Length}; }
