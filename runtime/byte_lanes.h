// SPDX-License-Identifier: MIT
// Bytes tested many at a time: eight in a 64-bit word on every target, and
// sixteen in a vector register where the target has them
// (vector_registers.h). The id search and the search for text that is not
// printable ASCII both classify bytes this way. Every answer is about some
// byte of the group, never which one, so it holds in either byte order.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/vector_registers.h"

// A 64-bit word with each of its eight bytes 1, and with each byte's high
// bit set.
constexpr uint64_t kEachByte = 0x0101010101010101;
constexpr uint64_t kByteHighs = 0x8080808080808080;

// The eight bytes from bytes on as one word, in the host's order.
inline uint64_t WordAt(const void* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Non-zero exactly when some byte of word is below bound (1 to 0x80): the
// high bit of a byte is set by subtracting bound from one below it, and a
// borrow out of a byte only ever follows a byte that was found.
inline uint64_t BytesBelow(uint64_t word, uint8_t bound) {
  return (word - kEachByte * bound) & ~word & kByteHighs;
}

// Non-zero exactly when some byte of word is above bound (0x7F or below):
// adding 0x7F - bound sets the high bit of a byte above it, or the byte has
// it already; a carry out of a byte only ever follows a byte that was found.
inline uint64_t BytesAbove(uint64_t word, uint8_t bound) {
  return ((word + kEachByte * (0x7Fu - bound)) | word) & kByteHighs;
}

#if TRKPROBE_VECTOR_REGISTERS
// The compiler's vector types of 16 bytes, unsigned and signed.
using ByteLanes = uint8_t __attribute__((vector_size(16)));
using SignedByteLanes = int8_t __attribute__((vector_size(16)));

// The sixteen bytes from bytes on, in lane order.
template <typename Lanes>
inline Lanes LanesAt(const void* bytes) {
  Lanes lanes;
  std::memcpy(&lanes, bytes, sizeof lanes);
  return lanes;
}

// True when some lane of a comparison's result (all ones or zero in each
// lane) is set.
template <typename Lanes>
inline bool AnyLaneSet(Lanes lanes) {
  uint64_t words[sizeof(Lanes) / 8];
  std::memcpy(words, &lanes, sizeof words);
  return (words[0] | words[1]) != 0;
}
#endif
