// SPDX-License-Identifier: MIT
// The stop sequence: exit status, the report's exact form, the exit-handler
// chain and the pending-status rule of Output.
#include "runtime/stop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/io_status.h"
#include "runtime/output.h"
#include "runtime/write_all.h"
#include "support/run_program.h"

namespace {

std::string Report(int16_t code, CodePlace place) {
  char line[kRunTimeReportSize];
  FormatRunTimeReport(code, place, line);
  return line;
}

TEST(StopSequence, ReportHasItsExactForm) {
  EXPECT_EQ(Report(215, {0x1A2B, 0x00FF}), "Runtime error 215 at 1A2B:00FF.\r\n");
  EXPECT_EQ(Report(100, {0, 0}), "Runtime error 100 at 0000:0000.\r\n");
  // Three digits with leading zeros, of the low 8 bits.
  EXPECT_EQ(Report(2, {0xFFFF, 0xABCD}), "Runtime error 002 at FFFF:ABCD.\r\n");
  EXPECT_EQ(Report(300, {1, 2}), "Runtime error 044 at 0001:0002.\r\n");
}

TEST(StopSequence, RunTimeStopEndsWithTheCodeAndTheReport) {
  const ChildResult r = RunInChild([] { RunTimeStop(215, {0xBEEF, 42}); });
  EXPECT_EQ(r.status, 215);
  EXPECT_EQ(r.out, "Runtime error 215 at BEEF:002A.\r\n");
}

TEST(StopSequence, StopRunWritesNoReport) {
  const ChildResult zero = RunInChild([] { StopRun(0); });
  EXPECT_EQ(zero.status, 0);
  EXPECT_EQ(zero.out, "");
  // The process status is the low 8 bits of the code.
  EXPECT_EQ(RunInChild([] { StopRun(300); }).status, 44);
}

void Say(const char* text) {
  [[maybe_unused]] ssize_t ignored =
      write(STDOUT_FILENO, text, std::char_traits<char>::length(text));
}

ExitHandler saved_first = nullptr;
ExitHandler saved_second = nullptr;

void First() {
  ExitProc = saved_first;
  Say("first ");
}

void Second() {
  ExitProc = saved_second;
  // Each handler starts with no pending status.
  Say(InOutRes == 0 ? "second " : "pending ");
  InOutRes = 5;
}

TEST(StopSequence, HandlersRunLastRegisteredFirstBeforeTheReport) {
  const ChildResult r = RunInChild([] {
    saved_first = ExitProc;
    ExitProc = First;
    saved_second = ExitProc;
    ExitProc = Second;
    InOutRes = 7;
    RunTimeStop(100, {0x0102, 0x0304});
  });
  EXPECT_EQ(r.status, 100);
  EXPECT_EQ(r.out, "second first Runtime error 100 at 0102:0304.\r\n");
}

TEST(StopSequence, PlacesAreStableAndTellChecksApart) {
  // The folder a file was built from does not change its unit.
  EXPECT_EQ(PlaceOf("/build/one/app/track_scan.cpp", 10).Unit,
            PlaceOf("/elsewhere/app/track_scan.cpp", 10).Unit);
  // The program's source files, as the build lists them, all have units of
  // their own.
  std::vector<std::string> files;
  std::stringstream list(TRKPROBE_PROGRAM_SOURCES);
  for (std::string file; std::getline(list, file, ',');) files.push_back(file);
  EXPECT_GT(files.size(), 20u);
  for (const std::string& x : files) {
    for (const std::string& y : files) {
      if (x != y) {
        EXPECT_NE(PlaceOf(x.c_str(), 1).Unit, PlaceOf(y.c_str(), 1).Unit) << x << " " << y;
      }
    }
  }
}

TEST(StopSequence, TheProcessEndHookSeesEachEnding) {
  const ChildResult r = RunInChild([] {
    ProcessEnd = [](int status) {
      const std::string seen = "ended " + std::to_string(status) + " ";
      [[maybe_unused]] ssize_t ignored = write(STDOUT_FILENO, seen.data(), seen.size());
      _exit(9);
    };
    StopRun(3);
  });
  EXPECT_EQ(r.status, 9);
  EXPECT_EQ(r.out, "ended 3 ");
}

// Standard output on /dev/full; what the child writes to standard error
// comes back as its output.
void StdoutOnAFullDevice() {
  dup2(STDOUT_FILENO, STDERR_FILENO);
  const int full = open("/dev/full", O_WRONLY);
  dup2(full, STDOUT_FILENO);
  close(full);
}

void WriteFromTheTidyUp() {
  WriteAll(STDOUT_FILENO, "tidy-up text");
  // A stop asked for during the stop sequence keeps the ending under way.
  RunTimeStop(99, {9, 9});
}

TEST(StopSequence, AFailedWriteToStandardOutputEndsAsARunTimeStop) {
  struct Case {
    const char* what;
    void (*body)();
    int status;
  };
  const Case cases[] = {
      {"a write statement that fails stops at the check after it",
       [] {
         WriteAll(STDOUT_FILENO, "lost");
         CheckStdoutWrites();
         _exit(1);
       },
       28},
      {"a write that fails during the stop sequence of a normal ending",
       [] {
         ExitProc = [] { WriteAll(STDOUT_FILENO, "lost"); };
         StopRun(0);
       },
       28},
      {"an exit handler that writes and stops again after a failed write",
       [] {
         WriteAll(STDOUT_FILENO, "lost");
         ExitProc = WriteFromTheTidyUp;
         CheckStdoutWrites();
       },
       28},
      {"a run-time stop keeps its own number, the first failure",
       [] {
         RunTimeStop(100, {1, 2});
       },
       100},
  };
  for (const Case& c : cases) {
    const ChildResult r = RunInChild([&c] {
      StdoutOnAFullDevice();
      c.body();
    });
    EXPECT_EQ(r.status, c.status) << c.what;
    // One report, on standard error, since standard output lost it.
    // The report's three digits, formatted here rather than put together
    // from strings: g++ 12 warns of an overlap (-Wrestrict) in the inlined
    // concatenation that cannot happen.
    char number[16];
    snprintf(number, sizeof number, "%03d", c.status);
    EXPECT_EQ(r.out.find(std::string("Runtime error ") + number + " at "), 0u)
        << c.what << ": " << r.out;
    EXPECT_EQ(r.out.size(), std::string("Runtime error 028 at XXXX:XXXX.\r\n").size())
        << c.what << ": " << r.out;
    EXPECT_EQ(r.out.find("0009:0009"), std::string::npos) << c.what;
  }
}

TEST(StopSequence, AClosedPipeWithSigpipeIgnoredIsAFailedWrite) {
  // With SIGPIPE ignored (by the parent) the write sees EPIPE: output lost
  // like any other, a run-time stop with its number, the report on
  // standard error.
  const ChildResult r = RunInChild([] {
    signal(SIGPIPE, SIG_IGN);
    int fds[2];
    if (pipe(fds) != 0) _exit(1);
    close(fds[0]);
    const int out = dup(STDOUT_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    WriteAll(STDOUT_FILENO, "to nobody");
    dup2(out, STDOUT_FILENO);
    CheckStdoutWrites();
    StopRun(0);
  });
  EXPECT_EQ(r.status, EPIPE);
  EXPECT_EQ(r.out.find("Runtime error 032 at "), 0u) << r.out;
}

// A writer that keeps everything until Output is closed, as a buffered one
// would: what comes out was written out by the stop sequence.
std::string kept;

void Keep(std::string_view text) { kept.append(text); }
void KeepLineEnd() { kept.push_back('\n'); }
void Nothing() {}
void WriteKept() { Say(kept.c_str()); }

TEST(Output, TextIsDroppedWhileACodeIsPendingAndWrittenOutAtTheStop) {
  const ChildResult r = RunInChild([] {
    saved_first = ExitProc;
    ExitProc = First;
    BindOutput({Keep, Keep, KeepLineEnd, Nothing, WriteKept});
    Write("a");
    InOutRes = 2;
    WriteLn("dropped");
    InOutRes = 0;
    WriteLn("b", "c");
    RunTimeStop(100, {1, 2});
  });
  EXPECT_EQ(r.out, "first abc\nRuntime error 100 at 0001:0002.\r\n");
}

}  // namespace
