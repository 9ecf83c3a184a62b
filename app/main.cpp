// trkprobe: checks the chunk structure of a Standard MIDI File.
#include "app/run_flow.h"
#include "runtime/argument.h"
#include "screen/screen.h"

int main(int argc, char** argv) {
  SetCommandLine(argc, argv);
  InitScreen();
  RunChecker();
}
