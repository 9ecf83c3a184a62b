// SPDX-License-Identifier: MIT
#include "app/run_flow.h"

#include <string>

#include "app/header_check.h"
#include "app/panes.h"
#include "app/track_scan.h"
#include "runtime/argument.h"
#include "runtime/output.h"
#include "runtime/stop.h"
#include "screen/model.h"
#include "screen/screen.h"

// Drives one check from argument to verdict; the header check runs first because the scan compares
// its own open with the file recorded there.
void RunChecker() {
  const std::string filename = CommandArgument(1);
  if (filename.empty()) {
    WriteLn();
    WriteLn(" USE:   TRKPROBE <filename.ext> ");
    StopRun(0);
  }
  ClrScr();
  OpenTopPane();
  TextColor(Yellow);
  WriteLn(" Checking file : ", OutsideText{filename});
  // False only adds this message; the scan still runs.
  if (!Read_Midifile_Header(filename)) WriteLn(" Header error");
  Search_all_miditracks_normalway(filename);
  // A Ctrl-C or a signal sent during the walk acts before the verdict.
  CheckpointWithPending();
  // Reached only when the scan returns, so this lands in the track pane it left current.
  TextColor(LightBlue + Blink);
  Write("  FILE OK! ");
  haltti();
}
