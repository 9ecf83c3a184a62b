// SPDX-License-Identifier: MIT
// trkprobe: checks the chunk structure of a Standard MIDI File.
#include "app/run_flow.h"
#include "runtime/argument.h"
#include "runtime/record_file.h"
#include "runtime/run_guard.h"
#include "runtime/std_descriptors.h"
#include "screen/screen.h"

namespace {

void ScreenAndCheck() {
  InitScreen();
  // A read that the file system gives up for a Ctrl-C ends the run as the
  // break does, instead of being made again.
  BreakDuringFileWait = CheckBreak;
  RunChecker();
}

}  // namespace

int main(int argc, char** argv) {
  OpenStandardDescriptors();
  SetCommandLine(argc, argv);
  RunGuarded(ScreenAndCheck);
}
