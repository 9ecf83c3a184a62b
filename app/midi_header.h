// SPDX-License-Identifier: MIT
// The header chunk of a Standard MIDI File, as read by the header check and
// read again by the track scan.
#pragma once

#include <cstdint>

#include "runtime/record_file.h"

// Four characters of a chunk id.
using Name_str = char[4];

// The 14-byte header chunk: the id, then five 16-bit words, big-endian on
// file and in host order once the header check has matched the id.
struct MThdChunk {
  Name_str Chunk_Name;
  uint16_t Chunk_lengthH;
  uint16_t Chunk_lengthL;
  uint16_t Midi_Format;
  uint16_t Midi_Tracks;
  uint16_t Time_Division;
};
static_assert(sizeof(MThdChunk) == 14, "the header chunk record has no gaps");

// The header of the file being checked.
extern MThdChunk MidiHeader;

// Which file the header check read, as its open found it, so that the track
// scan can tell that its own open reached the same file, unchanged, and not
// one put in the name's place since: the device and inode, and for a share
// that keeps those for whatever file has the name, the size and times.
struct Midi_File_Id {
  uint64_t Device;
  uint64_t Inode;
  uint64_t Size;
  FileTime Modified;
  FileTime Changed;
};

// The file the header of MidiHeader was read from.
extern Midi_File_Id HeaderFile;
