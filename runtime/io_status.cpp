// SPDX-License-Identifier: MIT
#include "runtime/io_status.h"

int16_t InOutRes = 0;

int16_t TakeIoStatus() {
  const int16_t code = InOutRes;
  // Cleared because WriteStatement drops its text while a code is pending.
  InOutRes = 0;
  return code;
}

void ResetIoStatus() { InOutRes = 0; }
