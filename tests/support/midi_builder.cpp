// SPDX-License-Identifier: MIT
#include "support/midi_builder.h"

// Builds MIDI chunks as byte strings: a four-letter tag, a big-endian length, then the fields or
// data, with the length written as given and never checked against what follows.
std::string BigEndian32(uint32_t value) {
  std::string bytes(4, '\0');
  // The shifts run 24, 16, 8, 0, so 480 becomes the bytes 00 00 01 E0.
  for (int i = 0; i < 4; ++i)
    bytes[static_cast<size_t>(i)] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
  return bytes;
}

namespace {

std::string BigEndian16(uint16_t value) {
  return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

}  // namespace

std::string HeaderChunk(uint32_t length, uint16_t format, uint16_t tracks, uint16_t division) {
  return "MThd" + BigEndian32(length) + BigEndian16(format) + BigEndian16(tracks) +
         BigEndian16(division);
}

std::string StandardHeader(uint16_t format, uint16_t tracks) {
  return HeaderChunk(6, format, tracks);
}

std::string TrackChunk(uint32_t length, const std::string& data) {
  return "MTrk" + BigEndian32(length) + data;
}

std::string TrackChunk(uint32_t length) { return TrackChunk(length, std::string(length, '\0')); }
