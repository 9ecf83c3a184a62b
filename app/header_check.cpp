// SPDX-License-Identifier: MIT
#include "app/header_check.h"

#include <cstring>

#include "app/midi_header.h"
#include "app/panes.h"
#include "runtime/checked.h"
#include "runtime/io_status.h"
#include "runtime/output.h"
#include "runtime/record_file.h"
#include "runtime/stop.h"
#include "screen/model.h"

MThdChunk MidiHeader = {};
Midi_File_Id HeaderFile = {};

namespace {

// A word read into memory as the file holds it, most significant byte first,
// made host order from its two bytes, whatever the host's byte order.
uint16_t FromFileOrder(uint16_t word) {
  uint8_t bytes[2];
  std::memcpy(bytes, &word, sizeof bytes);
  return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

bool IsHeaderId(const Name_str& name) {
  return name[0] == 'M' && name[1] == 'T' && name[2] == 'h' && name[3] == 'd';
}

}  // namespace

bool Read_Midifile_Header(std::string filename) {
  bool result = false;
  RecordFile f;
  OpenRecordFile(f, filename, sizeof(MThdChunk));
  SeekRecord(f, 0);
  if (TakeIoStatus() != 0) {
    TextColor(Red);
    WriteLn(" CAN'T OPEN FILE: ", OutsideText{filename});
    haltti();
  }
  HeaderFile = {f.Device, f.Inode, f.OpenedSize, f.Modified, f.Changed};
  ReadRecord(f, &MidiHeader);
  CheckIoStatus();
  if (!IsHeaderId(MidiHeader.Chunk_Name)) {
    TextColor(Red);
    WriteLn(" This is NOT valid midi file! ");
    CloseRecordFile(f);
    CheckIoStatus();
    haltti();
  }
  MidiHeader.Chunk_lengthH = FromFileOrder(MidiHeader.Chunk_lengthH);
  MidiHeader.Chunk_lengthL = FromFileOrder(MidiHeader.Chunk_lengthL);
  MidiHeader.Midi_Format = FromFileOrder(MidiHeader.Midi_Format);
  MidiHeader.Midi_Tracks = FromFileOrder(MidiHeader.Midi_Tracks);
  MidiHeader.Time_Division = FromFileOrder(MidiHeader.Time_Division);
  // The declared length is a byte count, so it is compared with the size in
  // bytes, in 64 bits, not with the count of 14-byte records.
  const int64_t size = RecordFileByteSize(f);
  CheckIoStatus();
  int32_t declared = CheckedMul(MidiHeader.Chunk_lengthH, 65536);
  declared = CheckedAdd(declared, MidiHeader.Chunk_lengthL);
  if (declared < size) result = true;
  CloseRecordFile(f);
  CheckIoStatus();
  return result;
}

void ResetApp() {
  MidiHeader = {};
  HeaderFile = {};
}
