// SPDX-License-Identifier: MIT
#include "app/track_line.h"

#include <cstring>

namespace {

// Puts a text of the program's own (a literal: its size is known where it
// is put, so the copy is a few moves) at at; returns where the text ends.
template <size_t N>
char* Put(char* at, const char (&text)[N]) {
  std::memcpy(at, text, N - 1);
  return at + N - 1;
}

// Puts a number in a field of width characters at at; returns where the
// field ends.
char* PutField(char* at, int32_t value, int16_t width) { return at + PutNumber(at, value, width); }

}  // namespace

// Where the line has got to is kept in a register, not in memory that each
// part reads back.
TrackLine TrackLineOf(uint32_t count, int32_t trklength, uint8_t l4, uint8_t l3, uint8_t l2,
                      uint8_t l1) {
  TrackLine line;
  char* at = Put(line.Text, "  Trk ");
  at = PutField(at, static_cast<int32_t>(count), 2);
  at = Put(at, " length: ");
  at = PutField(at, trklength, 8);
  at = Put(at, "    L4: ");
  at = PutField(at, l4, 3);
  at = Put(at, " L3: ");
  at = PutField(at, l3, 3);
  at = Put(at, " L2: ");
  at = PutField(at, l2, 3);
  at = Put(at, " L1: ");
  at = PutField(at, l1, 3);
  line.Length = static_cast<size_t>(at - line.Text);
  return line;
}
