// SPDX-License-Identifier: MIT
// The search for a track chunk's id, "MTrk", in bytes that a block holds: the
// walk's way over the positions that hold none. Every path gives the first
// position of an id: eight positions a word on every target, 16-byte vector
// registers where the target has them, and 32-byte registers where the
// processor and the system run them. FirstIdAt takes the widest the host
// runs; each path is declared here so that each can be tested.
//
// Written here rather than left to the C library's memmem: memmem for the
// id takes 2.5-3.4 x the reading floor (reading the file and nothing else)
// here, this search 1.14-1.27 x the reading floor, which is 1.03-1.05 x a
// read plus a vector search.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/vector_registers.h"

// Whether the build has the path in 32-byte registers (x86-64 with the C
// library's report of the processor's features).
#if defined(__GNUC__) && defined(__x86_64__) && __has_include(<sys/platform/x86.h>)
#define TRKPROBE_WIDE_ID_SEARCH 1
#else
#define TRKPROBE_WIDE_ID_SEARCH 0
#endif

// The id of a track chunk.
constexpr uint8_t MTrkID[4] = {'M', 'T', 'r', 'k'};

// True when the four bytes from bytes on are "MTrk".
inline bool IsIdAt(const uint8_t* bytes) {
  return bytes[0] == MTrkID[0] && bytes[3] == MTrkID[3] && bytes[1] == MTrkID[1] &&
         bytes[2] == MTrkID[2];
}

// The first position below count at which bytes hold "MTrk", or count;
// bytes holds count + 3 bytes. By the widest path the host runs.
size_t FirstIdAt(const uint8_t* bytes, size_t count);

// FirstIdAt eight positions a word, on every target.
size_t FirstIdAtWords(const uint8_t* bytes, size_t count);

#if TRKPROBE_VECTOR_REGISTERS
// FirstIdAt in the compiler's vector registers of 16 bytes.
size_t FirstIdAtVectors(const uint8_t* bytes, size_t count);
#endif

#if TRKPROBE_WIDE_ID_SEARCH
// What the C library found of the processor and the system when it started
// (the processor has the registers and the system keeps their upper
// halves): no probe of the program's own at start.
bool WideIdSearchRuns();

// FirstIdAt in registers of 32 bytes, 128 positions a branch; only where
// WideIdSearchRuns.
size_t FirstIdAtWide(const uint8_t* bytes, size_t count);
#endif
