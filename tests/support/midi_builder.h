// SPDX-License-Identifier: MIT
// The bytes of test files: header and track chunks.
#pragma once

#include <cstdint>
#include <string>

// The 14-byte header chunk: "MThd", the declared length, format, track
// count and division, big-endian.
std::string HeaderChunk(uint32_t length, uint16_t format, uint16_t tracks, uint16_t division = 480);

// The standard header: length 6.
std::string StandardHeader(uint16_t format, uint16_t tracks);

// A track chunk declaring `length` and holding `data` as it is, shorter or
// longer than the length declared.
std::string TrackChunk(uint32_t length, const std::string& data);

// A track chunk of `length` zero bytes.
std::string TrackChunk(uint32_t length);

// Four bytes, big-endian.
std::string BigEndian32(uint32_t value);
