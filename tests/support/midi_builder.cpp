#include "support/midi_builder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

std::string BigEndian32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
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

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "trkprobe-test-XXXXXX").string();
  path_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::Path(const std::string& name) const { return path_ + "/" + name; }

std::string ScratchDir::Write(const std::string& name, const std::string& bytes) const {
  const std::string path = Path(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}
