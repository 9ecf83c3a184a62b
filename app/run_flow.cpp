#include "app/run_flow.h"

#include <string>

#include "app/header_check.h"
#include "app/track_scan.h"
#include "runtime/argument.h"
#include "runtime/output.h"
#include "runtime/stop.h"
#include "screen/model.h"

const char TitleBanner[] = " MIDI file format identifier " "chunk and track walker ";
static_assert(sizeof(TitleBanner) - 1 == 52, "the banner takes 52 columns of the top frame");

void haltti() {
  Window(1, 1, CurrentWidth, ScreenHeight);
  GoToXY(1, ScreenHeight);
  TextColor(LightGray);
  StopRun(0);
}

void RunChecker() {
  const std::string filename = CommandArgument(1);
  if (filename.empty()) {
    WriteLn();
    WriteLn(" USE:   TRKPROBE <filename.ext> ");
    StopRun(0);
  }
  ClrScr();
  FrameWindow(1, 1, 80, 9, 3, 3, TitleBanner);
  Window(2, 2, 79, 8);
  TextColor(Yellow);
  WriteLn(" Checking file : ", filename);
  if (!Read_Midifile_Header(filename)) WriteLn(" Header error");
  Search_all_miditracks_normalway(filename);
  TextColor(LightBlue + Blink);
  Write("  FILE OK! ");
  haltti();
}
