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

// The field of each length byte, three characters wide, for every value: a
// line's four are copied, not made digit by digit (the general field makes
// a list of 65,535 tracks into /dev/null a tenth slower).
constexpr auto kByteFields = [] {
  struct Fields {
    char Text[256][4];
  } fields = {};
  for (int value = 0; value < 256; ++value) {
    char* field = fields.Text[value];
    field[0] = value >= 100 ? static_cast<char>('0' + value / 100) : ' ';
    field[1] = value >= 10 ? static_cast<char>('0' + value / 10 % 10) : ' ';
    field[2] = static_cast<char>('0' + value % 10);
    field[3] = ' ';
  }
  return fields;
}();

// Puts a length byte's field at at; returns where it ends. Four bytes are
// stored, the last of them a blank the next text overwrites or the line's
// room holds.
char* PutByteField(char* at, uint8_t value) {
  std::memcpy(at, kByteFields.Text[value], 4);
  return at + 3;
}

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
  at = PutByteField(at, l4);
  at = Put(at, " L3: ");
  at = PutByteField(at, l3);
  at = Put(at, " L2: ");
  at = PutByteField(at, l2);
  at = Put(at, " L1: ");
  at = PutByteField(at, l1);
  line.Length = static_cast<size_t>(at - line.Text);
  return line;
}
