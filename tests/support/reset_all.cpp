// SPDX-License-Identifier: MIT
#include "support/reset_all.h"

#include "app/header_check.h"
#include "runtime/io_status.h"
#include "runtime/output.h"
#include "runtime/record_file.h"
#include "runtime/signal_thread.h"
#include "runtime/stop.h"
#include "runtime/write_all.h"
#include "screen/screen.h"

// Keeps no state of its own; a module that gains process-wide state needs its reset called here to
// start clean on a second run.
void ResetAll() {
  ResetStop();
  ResetIoStatus();
  ResetWrites();
  ResetRecordFiles();
  ResetSignalMarks();
  UnbindOutput();
  ResetScreen();
  ResetApp();
}
