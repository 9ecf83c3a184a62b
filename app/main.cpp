// trkprobe: checks the chunk structure of a Standard MIDI File.
#include "app/run_flow.h"
#include "runtime/argument.h"
#include "runtime/std_descriptors.h"
#include "screen/screen.h"

int main(int argc, char** argv) {
  OpenStandardDescriptors();
  SetCommandLine(argc, argv);
  InitScreen();
  RunChecker();
}
