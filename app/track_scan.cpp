#include "app/track_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "app/midi_header.h"
#include "app/panes.h"
#include "runtime/checked.h"
#include "runtime/number_text.h"
#include "runtime/output.h"
#include "runtime/record_file.h"
#include "screen/model.h"
#include "screen/screen.h"

namespace {

constexpr uint8_t MTrkID[4] = {'M', 'T', 'r', 'k'};

// The top pane drawn again and cleared for an error message.
void OpenErrorPane(uint8_t colour) {
  OpenTopPane();
  ClrScr();
  TextColor(colour);
}

[[noreturn]] void ShowOpenFailure() {
  OpenErrorPane(LightRed);
  WriteLn();
  WriteLn(" File I/O error while reading...");
  WriteLn();
  haltti();
}

[[noreturn]] void ShowTrackLengthError() {
  OpenErrorPane(Red);
  WriteLn();
  WriteLn(" File I/O error while reading.");
  WriteLn();
  TextColor(Red + Blink);
  WriteLn(" MIDI FILE TRACK LENGTH ERROR!");
  haltti();
}

[[noreturn]] void ShowTrackCountError() {
  OpenErrorPane(Red);
  WriteLn();
  WriteLn(" MIDI FILE ERROR! This file is full bullshit!");
  haltti();
}

// Moves T over the positions whose step could only walk on: the record
// layer's block holds their four bytes and the first of them is not the "M"
// of an id, so the probe and the four-byte read succeed and the comparison
// fails. Stops short of the last scan position, which the step itself ends
// the walk at; within a block of 2^31 it leaves T to the step, so that T and
// a block's count cannot overflow. Every step that lists a track or ends the
// run is still taken by the step, with the bytes its reads give.
int32_t PastPlainPositions(const RecordFile& F, int32_t T, int32_t last) {
  const HeldBytes held = BufferedRecords(F, T);
  if (held.Count < 4 || T < 1 || T > INT32_MAX - static_cast<int32_t>(kBlockSize)) return T;
  size_t plain = held.Count - 3;
  if (last >= T) plain = std::min(plain, static_cast<size_t>(last - T));
  const void* m = std::memchr(held.Bytes, MTrkID[0], plain);
  if (m != nullptr) plain = static_cast<size_t>(static_cast<const uint8_t*>(m) - held.Bytes);
  return T + static_cast<int32_t>(plain);
}

void WriteTrackLine(uint32_t count, int32_t trklength, uint8_t l4, uint8_t l3, uint8_t l2,
                    uint8_t l1) {
  WriteLn("  Trk ", FormatNumber(static_cast<int32_t>(count), 2), " length: ",
          FormatNumber(trklength, 8), "    L4: ", FormatNumber(l4, 3), " L3: ", FormatNumber(l3, 3),
          " L2: ", FormatNumber(l2, 3), " L1: ", FormatNumber(l1, 3));
}

}  // namespace

void Search_all_miditracks_normalway(std::string filename) {
  uint32_t Count = 0;
  RecordFile F;
  uint8_t Dummy = 0;
  uint8_t Se[4] = {0, 0, 0, 0};
  uint8_t l4 = 0;
  uint8_t l3 = 0;
  uint8_t l2 = 0;
  uint8_t l1 = 0;

  OpenRecordFile(F, filename, 1);
  if (TakeIoStatus() != 0) ShowOpenFailure();
  // Another file in the name's place since the header check is not the file
  // whose header was checked.
  if (F.Device != HeaderFile.Device || F.Inode != HeaderFile.Inode) ShowOpenFailure();
  const int32_t size = RecordFileSize(F);
  CheckIoStatus();
  WriteLn(" Filesize      : ", FormatNumber(size, 0));
  WriteLn(" Midiformat    : ", FormatNumber(MidiHeader.Midi_Format, 0));
  WriteLn(" Tracks        : ", FormatNumber(MidiHeader.Midi_Tracks, 0));
  OpenTrackPane();

  int32_t last = RecordFileSize(F);
  CheckIoStatus();
  last = CheckedSub(last, 4);
  if (last >= 1) {
    int32_t T = 1;
    while (true) {
      // Positions without an id are walked in the block at once; the break
      // check comes before every step that can show or end something.
      T = PastPlainPositions(F, T, last);
      CheckBreak();
      SeekRecord(F, T);
      ReadRecord(F, &Dummy);
      if (TakeIoStatus() != 0) ShowTrackLengthError();
      SeekRecord(F, T);
      CheckIoStatus();
      TextColor(Cyan);
      // Four reads, then one check of them all.
      for (uint8_t& byte : Se) ReadRecord(F, &byte);
      CheckIoStatus();
      if (Se[0] == MTrkID[0] && Se[1] == MTrkID[1] && Se[2] == MTrkID[2] && Se[3] == MTrkID[3]) {
        const int64_t id_position = T;
        ++Count;
        for (uint8_t* byte : {&l4, &l3, &l2, &l1}) ReadRecord(F, byte);
        CheckIoStatus();
        int32_t Trklength = CheckedMul(l4, 16777216);
        const int32_t third = CheckedMul(l3, 65536);
        Trklength = CheckedAdd(Trklength, third);
        Trklength = CheckedAdd(Trklength, l2 * 256 + l1);
        T = CheckedAdd(T, Trklength);
        WriteTrackLine(Count, Trklength, l4, l3, l2, l1);
        if (Count > MidiHeader.Midi_Tracks) ShowTrackCountError();
        // A track whose declared end lies beyond the end of the file is cut
        // off, however few bytes it lacks.
        if (id_position + 8 + Trklength > size) ShowTrackLengthError();
      }
      if (T == last) break;
      // T lies below last here (a track's jump that passes the end of the
      // file has ended the run above), so the step cannot overflow.
      ++T;
    }
  }
  CloseRecordFile(F);
  CheckIoStatus();
}
