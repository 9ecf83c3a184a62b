// SPDX-License-Identifier: MIT
// When output that waits for its time looks at the clock: the terminal's
// next frame and plain output's held lines are both checked after every
// line written, and reading the clock that often would cost a fast list
// more than its lines. A check reads it only every kChecksAClockRead-th
// time, and at the first check after each read of the file, so that a
// fast list's output goes out at most a few microseconds late and a walk
// that reads slowly looks at the clock after each read.
#pragma once

#include <cstdint>

// The checks after which the clock is read in any case.
constexpr int kChecksAClockRead = 32;

// One user's pace: the checks since it last read the clock, and the file
// reads seen then.
struct Pace {
  int ChecksSinceClock = 0;
  uint64_t ReadsSeen = 0;
};

// The file reads made so far (NoteFileRead).
extern uint64_t PacedFileReads;

// The clock read now whatever the checks say: the pace starts again.
inline void ClockRead(Pace& pace) {
  pace.ChecksSinceClock = 0;
  pace.ReadsSeen = PacedFileReads;
}

// A check: true when the clock is to be read now (the pace then starts
// again). Inline: it is made after every line.
inline bool ClockDue(Pace& pace) {
  if (++pace.ChecksSinceClock < kChecksAClockRead && PacedFileReads == pace.ReadsSeen) return false;
  ClockRead(pace);
  return true;
}

// Told of every read of the file (the record layer's hook).
void NoteFileRead();

// No read seen, as at the start of a process.
void ResetPacing();
