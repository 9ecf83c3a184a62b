// SPDX-License-Identifier: MIT
#include "runtime/run_guard.h"

#include "runtime/stop.h"

void RunGuarded(void (*body)()) {
  bool escaped = false;
  try {
    body();
  } catch (...) {
    escaped = true;
  }
  // Stopped outside the handler, once the exception's memory is freed.
  if (escaped) RunTimeStop(static_cast<int16_t>(kOutOfMemoryCode), PlaceOf(__FILE__, __LINE__));
}
