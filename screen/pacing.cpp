// SPDX-License-Identifier: MIT
#include "screen/pacing.h"

// Counts file reads, so that a changed count makes each Pace's next ClockDue read the clock.
uint64_t PacedFileReads = 0;

void NoteFileRead() { ++PacedFileReads; }

void ResetPacing() { PacedFileReads = 0; }
