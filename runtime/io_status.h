// SPDX-License-Identifier: MIT
// The pending I/O status: operations that fail only record their code
// here, and the caller takes it (TakeIoStatus) or has it checked
// (CheckIoStatus, runtime/stop.h, which ends the run on a code).
#pragma once

#include <cstdint>

// The pending code: 0 when none, an errno value or one of the record
// layer's own codes otherwise.
extern int16_t InOutRes;

// Returns the pending code and clears it.
int16_t TakeIoStatus();

// No code pending, as at the start of a process; for harnesses.
void ResetIoStatus();
