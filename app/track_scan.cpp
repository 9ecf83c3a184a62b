// SPDX-License-Identifier: MIT
#include "app/track_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "app/id_search.h"
#include "app/midi_header.h"
#include "app/panes.h"
#include "app/track_line.h"
#include "runtime/checked.h"
#include "runtime/io_status.h"
#include "runtime/number_text.h"
#include "runtime/output.h"
#include "runtime/record_file.h"
#include "runtime/stop.h"
#include "screen/model.h"
#include "screen/screen.h"

namespace {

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

// True when F's open reached the file whose header was read, as it was
// then: the same device and inode, and the same size and times, which a
// share that serves each open by path changes when another file is renamed
// over the name. A file written to in between (one still being recorded)
// is no longer the file checked either.
bool IsHeaderFile(const RecordFile& F) {
  return F.Device == HeaderFile.Device && F.Inode == HeaderFile.Inode &&
         F.OpenedSize == HeaderFile.Size && F.Modified == HeaderFile.Modified &&
         F.Changed == HeaderFile.Changed;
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
// layer's block holds their four bytes and they are not "MTrk", so the probe
// and the four-byte read succeed and the comparison fails. Stops short of
// the last scan position, which the step itself ends the walk at; within a
// block of 2^31 it leaves T to the step, so that T and a block's count cannot
// overflow. Every step that lists a track or ends the run is still taken by
// the step, with the bytes its reads give.
//
// After a jump over a track, a well-formed file has the next id right
// after the track, kAfterTrack positions on: that position is tested first,
// unless an id starts before it, which the general search would find
// first. Either way the result is the general search's.
constexpr size_t kAfterTrack = 7;

// True when an id starts at one of the first `count` positions of bytes
// (which holds count + 3 bytes).
bool IdInFirst(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (IsIdAt(bytes + i)) return true;
  }
  return false;
}

int32_t PastPlainPositions(const RecordFile& F, int32_t T, int32_t last, bool afterJump) {
  const HeldBytes held = BufferedRecords(F, T);
  if (held.Count < 4 || T < 1 || T > INT32_MAX - static_cast<int32_t>(sizeof F.Block)) return T;
  size_t plain = held.Count - 3;
  if (last >= T) plain = std::min(plain, static_cast<size_t>(last - T));
  if (afterJump && plain > kAfterTrack && IsIdAt(held.Bytes + kAfterTrack) &&
      !IdInFirst(held.Bytes, kAfterTrack))
    return T + static_cast<int32_t>(kAfterTrack);
  return T + static_cast<int32_t>(FirstIdAt(held.Bytes, plain));
}

// The step's reads at T (the probe's byte, the four bytes compared, and
// after an id the four of its length) taken from the held block at once,
// as the reads one after another would give them and with the file's
// position where they would leave it, when it holds all eight bytes: true,
// and nothing else read. False, and nothing taken, otherwise.
bool TakeStepBytes(RecordFile& F, int32_t T, uint8_t& probe, uint8_t (&id)[4],
                   uint8_t (&length)[4]) {
  SeekRecord(F, T);
  uint8_t bytes[8];
  if (!TakeHeldBytes(F, bytes, sizeof bytes)) return false;
  probe = bytes[0];
  std::memcpy(id, bytes, 4);
  std::memcpy(length, bytes + 4, 4);
  return true;
}

// One track line, one write statement of a single piece, the same text as
// its parts written one after another.
void WriteTrackLine(uint32_t count, int32_t trklength, uint8_t l4, uint8_t l3, uint8_t l2,
                    uint8_t l1) {
  const TrackLine line = TrackLineOf(count, trklength, l4, l3, l2, l1);
  WriteLn(TextOf(line));
}

}  // namespace

void Search_all_miditracks_normalway(std::string filename) {
  uint32_t Count = 0;
  RecordFile F;
  // The probe's byte: read only to learn whether the position is inside
  // the file; its value is never looked at.
  uint8_t Dummy = 0;
  // The four bytes at the position, compared with "MTrk".
  uint8_t Se[4] = {0, 0, 0, 0};
  // The four bytes of the last track's length, most significant first, kept
  // from one track to the next. A read cut short by the end of the file
  // leaves the bytes it did not reach as they were, as four reads into these
  // one by one would: so they are copied into the buffer before the read and
  // out of it after.
  uint8_t l4 = 0;
  uint8_t l3 = 0;
  uint8_t l2 = 0;
  uint8_t l1 = 0;

  OpenRecordFile(F, filename, 1);
  if (TakeIoStatus() != 0) ShowOpenFailure();
  // Another file in the name's place since the header check, or the file
  // changed since, is not the file whose header was checked.
  if (!IsHeaderFile(F)) ShowOpenFailure();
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
    bool after_jump = false;
    while (true) {
      // Positions without an id are walked in the block at once; the break
      // check comes before every step that can show or end something.
      T = PastPlainPositions(F, T, last, after_jump);
      after_jump = false;
      Checkpoint();
      uint8_t length[4] = {l4, l3, l2, l1};
      const bool taken = TakeStepBytes(F, T, Dummy, Se, length);
      if (!taken) {
        // At T already: TakeStepBytes has put the position there, as the
        // step's first seek does.
        ReadRecord(F, &Dummy);
        // A probe that finds no byte there is past the end of the file; a
        // read that fails says nothing of the file and stops the run.
        if (InOutRes == kReadPastEnd) {
          TakeIoStatus();
          ShowTrackLengthError();
        }
        CheckIoStatus();
        SeekRecord(F, T);
        CheckIoStatus();
      }
      TextColor(Cyan);
      if (!taken) {
        // The four bytes at T in one read, then one check.
        ReadRecords(F, Se, sizeof Se);
        CheckIoStatus();
      }
      if (IsIdAt(Se)) {
        const int64_t id_position = T;
        ++Count;
        if (!taken) {
          ReadRecords(F, length, sizeof length);
          CheckIoStatus();
        }
        l4 = length[0];
        l3 = length[1];
        l2 = length[2];
        l1 = length[3];
        int32_t Trklength = CheckedMul(l4, 16777216);
        const int32_t third = CheckedMul(l3, 65536);
        Trklength = CheckedAdd(Trklength, third);
        Trklength = CheckedAdd(Trklength, l2 * 256 + l1);
        T = CheckedAdd(T, Trklength);
        after_jump = true;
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
