// SPDX-License-Identifier: MIT
// What the terminal layer sends while a long list scrolls through a window
// framed on both sides, as the track pane does: bytes and write calls per
// line when each line is an update of its own, and when lines come faster
// than the frame pacing sends updates, against a full repaint of the window
// for every line.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "runtime/output.h"
#include "runtime/write_all.h"
#include "screen/glyph.h"
#include "screen/model.h"
#include "screen/screen.h"
#include "screen/terminal.h"

namespace {

std::atomic<uint64_t> received{0};

// Standard output becomes a pseudo-terminal of 80 x 25 whose other side is
// read and dropped.
void OpenPseudoTerminal() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  grantpt(master);
  unlockpt(master);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  struct winsize size = {};
  size.ws_col = 80;
  size.ws_row = 25;
  ioctl(slave, TIOCSWINSZ, &size);
  dup2(slave, STDOUT_FILENO);
  close(slave);
  std::thread([master] {
    char buffer[65536];
    ssize_t got = 0;
    while ((got = read(master, buffer, sizeof buffer)) > 0) received += static_cast<uint64_t>(got);
  }).detach();
}

std::string ListLine(int64_t n) {
  return "  Trk " + std::to_string(n % 100) +
         " length:    12345    L4:   0 L3:   0 L2:  48 L1:  57";
}

void DrawTrackPane() {
  static bool drawn = false;
  if (drawn) return;
  drawn = true;
  setenv("TERM", "xterm-256color", 1);
  InitScreen();
  ClrScr();
  FrameWindow(1, 1, 80, 9, 3, 3, " top ");
  FrameWindow(1, 10, 80, 24, 2, 2, " list ");
  Window(2, 11, 79, 23);
  TextColor(Cyan);
  for (int i = 0; i < 13; ++i) WriteLn(ListLine(i));
}

void Measure(benchmark::State& state, bool eachItsOwnUpdate) {
  DrawTrackPane();
  TerminalFlush();
  const TerminalCounts before = TerminalSent();
  int64_t n = 0;
  for (auto _ : state) {
    WriteLn(ListLine(++n));
    if (eachItsOwnUpdate) TerminalFlush();
  }
  TerminalFlush();
  const TerminalCounts after = TerminalSent();
  const double count = static_cast<double>(state.iterations());
  state.counters["bytes_per_line"] = static_cast<double>(after.Bytes - before.Bytes) / count;
  state.counters["writes_per_line"] = static_cast<double>(after.Writes - before.Writes) / count;
}

void EachLineItsOwnUpdate(benchmark::State& state) { Measure(state, true); }

void PacedList(benchmark::State& state) { Measure(state, false); }

// Every row of the window sent again for every line: position, colour and
// 78 characters a row, in one write call.
void FullRepaintPerLine(benchmark::State& state) {
  DrawTrackPane();
  const std::string colour =
      std::string(tigetstr("sgr0")) + tiparm(tigetstr("setaf"), 6) + tiparm(tigetstr("setab"), 0);
  const char* cup = tigetstr("cup");
  uint64_t bytes = 0;
  int64_t n = 0;
  for (auto _ : state) {
    ++n;
    std::string frame;
    for (int row = 11; row <= 23; ++row) {
      frame += tiparm(cup, row - 1, 1);
      frame += colour;
      std::string text = ListLine(n - 23 + row);
      text.resize(78, ' ');
      frame += text;
    }
    WriteAll(STDOUT_FILENO, frame);
    bytes += frame.size();
  }
  state.counters["bytes_per_line"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations());
  state.counters["writes_per_line"] = 1;
}

BENCHMARK(EachLineItsOwnUpdate);
BENCHMARK(PacedList);
BENCHMARK(FullRepaintPerLine);

}  // namespace

int main(int argc, char** argv) {
  // The report goes where standard output went before the terminal took it.
  const int report_fd = dup(STDOUT_FILENO);
  std::ofstream report("/proc/self/fd/" + std::to_string(report_fd));
  OpenPseudoTerminal();
  benchmark::Initialize(&argc, argv);
  benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
  reporter.SetOutputStream(&report);
  reporter.SetErrorStream(&report);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  report.flush();
  _exit(0);
}
