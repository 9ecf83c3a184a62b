// Building test files: header and track chunks, written to a scratch folder.
#pragma once

#include <cstdint>
#include <string>

// The 14-byte header chunk: "MThd", the declared length, format, track
// count and division, big-endian.
std::string HeaderChunk(uint32_t length, uint16_t format, uint16_t tracks, uint16_t division = 480);

// The standard header: length 6.
std::string StandardHeader(uint16_t format, uint16_t tracks);

// A track chunk declaring `length` and holding `data` (zero bytes up to the
// declared length when data is shorter and whole is set).
std::string TrackChunk(uint32_t length, const std::string& data);

// A track chunk of `length` zero bytes.
std::string TrackChunk(uint32_t length);

// Four bytes, big-endian.
std::string BigEndian32(uint32_t value);

// A scratch folder removed with everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The path of a name inside the folder.
  std::string Path(const std::string& name) const;
  // Writes bytes to a file of that name; returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};
