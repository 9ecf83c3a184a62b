#include "app/track_scan.h"

#include <cstdint>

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
