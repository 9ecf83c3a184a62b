// SPDX-License-Identifier: MIT
// Writes the bundled example: a well-formed format 1 file with a tempo track
// and a melody track, each ending in End of Track.
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Builds a small MIDI file in memory and writes it to the path given as argument; the track
// functions return bare events, which Chunk wraps with id and length.
std::string BigEndian(uint32_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

// The length leaves out the 8 bytes before the data: the tempo track's 7 + 8 + 4 bytes give 00 00
// 00 13.
std::string Chunk(const char* id, const std::string& data) {
  return std::string(id, 4) + BigEndian(static_cast<uint32_t>(data.size()), 4) + data;
}

std::string TempoTrack() {
  std::string events;
  // The explicit size keeps the zero bytes, at which a plain literal would end.
  events += std::string("\x00\xFF\x51\x03\x07\xA1\x20", 7);      // 120 beats a minute
  events += std::string("\x00\xFF\x58\x04\x04\x02\x18\x08", 8);  // 4/4
  events += std::string("\x00\xFF\x2F\x00", 4);                  // End of Track
  return events;
}

std::string MelodyTrack() {
  std::string events;
  events += std::string("\x00\xC0\x00", 3);  // piano
  const unsigned char notes[] = {60, 62, 64, 65, 67, 69, 71, 72};
  for (unsigned char note : notes) {
    events += std::string("\x00\x90", 2) + static_cast<char>(note) + '\x64';
    // The delta 0x83 0x60 is 3 * 128 + 96 = 480.
    events += std::string("\x83\x60\x80", 3) + static_cast<char>(note) + '\x40';  // 480 ticks
  }
  events += std::string("\x00\xFF\x2F\x00", 4);
  return events;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_example OUTPUT\n");
    return 2;
  }
  // The second word, 2, must match the number of MTrk chunks below.
  const std::string header = std::string("\x00\x01\x00\x02\x01\xE0", 6);
  const std::string file =
      Chunk("MThd", header) + Chunk("MTrk", TempoTrack()) + Chunk("MTrk", MelodyTrack());
  std::FILE* out = std::fopen(argv[1], "wb");
  // Buffered bytes may fail to reach the file until fclose, so its result counts too.
  if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
      std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
