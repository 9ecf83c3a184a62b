// SPDX-License-Identifier: MIT
// Writes the fuzzer's seed corpus: small files for each way a run ends.
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Most significant byte first: 1000 (0x000003E8) gives the bytes 00 00 03 E8.
std::string Be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// The stated length is only written, never applied: six data bytes follow whatever it says, so
// Header(1000, 1) claims more than it holds.
std::string Header(uint32_t length, uint16_t tracks) {
  // The explicit count of 2 keeps the zero byte, which would otherwise end the literal.
  return "MThd" + Be32(length) + std::string("\x00\x01", 2) +
         std::string{static_cast<char>(tracks >> 8), static_cast<char>(tracks)} +
         std::string("\x01\xE0", 2);
}

// The body is exactly as long as stated, so a seed with a wrong length builds its track by hand.
std::string Track(uint32_t length) { return "MTrk" + Be32(length) + std::string(length, '\0'); }

std::string EndOfTrack() { return "MTrk" + Be32(4) + std::string("\x00\xFF\x2F\x00", 4); }

bool Write(const std::string& dir, const char* name, const std::string& bytes) {
  std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed even after a short write; it can also fail
  // itself, when buffered bytes are flushed.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::string many;
  // Bodies of 0 to 19 bytes, so the first track is empty.
  for (int i = 0; i < 20; ++i) many += Track(static_cast<uint32_t>(i));
  // The chain stops at the first failed write, leaving later seeds unwritten. In cut_short,
  // Track(30) is 38 bytes long, and keeping 33 leaves 25 of its 30 body bytes.
  const bool ok = Write(dir, "well_formed", Header(6, 2) + EndOfTrack() + Track(40)) &&
                  Write(dir, "header_only", Header(6, 0)) &&
                  Write(dir, "header_error", Header(1000, 1) + EndOfTrack()) &&
                  Write(dir, "many_tracks", Header(6, 20) + many) &&
                  Write(dir, "too_many_tracks", Header(6, 1) + Track(3) + Track(4)) &&
                  Write(dir, "cut_short", Header(6, 1) + Track(30).substr(0, 33)) &&
                  Write(dir, "length_bytes_cut", Header(6, 2) + Track(2) + "MTrk\0\0") &&
                  Write(dir, "huge_length", Header(6, 1) + "MTrk" + Be32(0x7FFFFFFF) + "data") &&
                  Write(dir, "top_bit_length", Header(6, 1) + "MTrk" + Be32(0x80000000) + "data") &&
                  Write(dir, "header_top_bit", Header(0x80000006, 1) + EndOfTrack()) &&
                  Write(dir, "not_midi", "RIFF" + std::string(30, 'x')) &&
                  Write(dir, "short", "MThd\0\0\0\6");
  return ok ? 0 : 1;
}
