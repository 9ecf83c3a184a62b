// SPDX-License-Identifier: MIT
#include "runtime/checked.h"

#include "runtime/stop.h"

// Reached from InRangeOrStop, for instance when CheckedAdd gets 2147483647 and 1.
void OverflowStop(const char* file, int line) { RunTimeStop(kOverflowError, PlaceOf(file, line)); }
