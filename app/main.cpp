// SPDX-License-Identifier: MIT
// trkprobe: checks the chunk structure of a Standard MIDI File.
#include "app/run_flow.h"
#include "runtime/argument.h"
#include "runtime/run_guard.h"
#include "runtime/std_descriptors.h"
#include "screen/screen.h"

namespace {

void ScreenAndCheck() {
  InitScreen();
  RunChecker();
}

}  // namespace

int main(int argc, char** argv) {
  OpenStandardDescriptors();
  SetCommandLine(argc, argv);
  RunGuarded(ScreenAndCheck);
}
