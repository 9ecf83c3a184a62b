// SPDX-License-Identifier: MIT
#include "screen/pacing.h"

namespace {

// The file reads made so far.
uint64_t file_reads = 0;

}  // namespace

bool ClockDue(Pace& pace) {
  if (++pace.ChecksSinceClock < kChecksAClockRead && file_reads == pace.ReadsSeen) return false;
  ClockRead(pace);
  return true;
}

void ClockRead(Pace& pace) {
  pace.ChecksSinceClock = 0;
  pace.ReadsSeen = file_reads;
}

void NoteFileRead() { ++file_reads; }

void ResetPacing() { file_reads = 0; }
