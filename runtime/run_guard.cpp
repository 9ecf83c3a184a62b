// SPDX-License-Identifier: MIT
#include "runtime/run_guard.h"

#include <new>

#include "runtime/stop.h"

namespace {

// Memory that cannot be had ends the run where it is asked for, without an
// exception: throwing needs memory of its own, which may be gone too (a
// dynamically linked program's reserve for it is itself allocated at
// start), and the C++ library then ends the process unreported.
void OutOfMemory() {
  RunTimeStop(static_cast<int16_t>(kOutOfMemoryCode), PlaceOf(__FILE__, __LINE__));
}

}  // namespace

void RunGuarded(void (*body)()) {
  std::set_new_handler(OutOfMemory);
  bool escaped = false;
  try {
    body();
  } catch (...) {
    escaped = true;
  }
  // Stopped outside the handler, once the exception's memory is freed.
  if (escaped) RunTimeStop(static_cast<int16_t>(kOutOfMemoryCode), PlaceOf(__FILE__, __LINE__));
}
