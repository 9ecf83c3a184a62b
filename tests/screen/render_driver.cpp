// SPDX-License-Identifier: MIT
// Draws the checker's two panes through the screen layer and lists lines in
// the track pane, for the renderer test on a pseudo-terminal. Usage:
//   render_driver LINES each|paced|slow MODEL-FILE
// "each" shows every line in an update of its own; "paced" leaves the
// updates to the frame pacing; "slow" too, with a line every millisecond. At the end the model is
// written to MODEL-FILE, one row a line: the cells' attributes in hex, a tab, the row's text; and
// to MODEL-FILE.sent what the list cost: "WRITES BYTES NANOSECONDS", the
// write calls and bytes sent to the terminal while the lines were listed
// and the time that took.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/number_text.h"
#include "runtime/output.h"
#include "runtime/stop.h"
#include "screen/glyph.h"
#include "screen/model.h"
#include "screen/screen.h"
#include "screen/terminal.h"

namespace {

std::string Line(int n) {
  const int length = 22 + (n * 37) % 200;
  return "  Trk " + FormatNumber(n, 2) + " length: " + FormatNumber(length, 8) +
         "    L4:   0 L3:   0 L2:   0 L1: " + FormatNumber(length, 3);
}

void DumpModel(const char* path) {
  FILE* file = std::fopen(path, "w");
  if (file == nullptr) return;
  for (int y = 1; y <= ScreenHeight; ++y) {
    std::string attrs;
    std::string text;
    for (int x = 1; x <= CurrentWidth; ++x) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", CellAt(x, y).Attr);
      attrs += hex;
      if (CellAt(x, y).Width != 0) AppendUtf8(text, CellAt(x, y).Ch);
    }
    std::fprintf(file, "%s\t%s\n", attrs.c_str(), text.c_str());
  }
  std::fclose(file);
}

int64_t Now() {
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void DumpSent(const char* modelPath, const TerminalCounts& before, const TerminalCounts& after,
              int64_t nanoseconds) {
  FILE* file = std::fopen((std::string(modelPath) + ".sent").c_str(), "w");
  if (file == nullptr) return;
  std::fprintf(file, "%llu %llu %lld\n",
               static_cast<unsigned long long>(after.Writes - before.Writes),
               static_cast<unsigned long long>(after.Bytes - before.Bytes),
               static_cast<long long>(nanoseconds));
  std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const int lines = std::atoi(argv[1]);
  const bool each = std::string(argv[2]) == "each";
  const bool slow = std::string(argv[2]) == "slow";
  InitScreen();
  ClrScr();
  FrameWindow(1, 1, 80, 9, 3, 3, " MIDI file format identifier chunk and track walker ");
  Window(2, 2, 79, 8);
  TextColor(Yellow);
  WriteLn(" Checking file : driver");
  FrameWindow(1, 10, 80, 24, 2, 2, " \"MTrk searching\" ");
  Window(2, 11, 79, 23);
  TerminalFlush();
  const TerminalCounts before = TerminalSent();
  const int64_t start = Now();
  for (int n = 1; n <= lines; ++n) {
    TextColor(Cyan);
    WriteLn(Line(n));
    if (each) TerminalFlush();
    if (slow) {
      const struct timespec millisecond = {0, 1'000'000};
      nanosleep(&millisecond, nullptr);
    }
  }
  const TerminalCounts after = TerminalSent();
  const int64_t listed = Now() - start;
  TextColor(LightBlue + Blink);
  Write("  FILE OK! ");
  Window(1, 1, CurrentWidth, ScreenHeight);
  GoToXY(1, ScreenHeight);
  TextColor(LightGray);
  DumpModel(argv[3]);
  DumpSent(argv[3], before, after, listed);
  StopRun(0);
}
