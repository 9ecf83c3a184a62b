// SPDX-License-Identifier: MIT
// Every layer's reset is whole: in one process the checker is run on a
// table of files one after another, each run after a different ending of
// the one before (FILE OK!, each error pane, a run-time stop, the break),
// and each run's plain output and status equal those of a fresh process of
// the built checker on the same file. State a reset leaves behind shows as
// a difference in the run after the ending that left it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "app/run_flow.h"
#include "runtime/argument.h"
#include "runtime/signal_marks.h"
#include "runtime/stop.h"
#include "screen/screen.h"
#include "support/midi_builder.h"
#include "support/reset_all.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

// How a run ended, carried from the process-ending hook back to the test.
struct RunEnded {
  int status;
};

void EndInTest(int status) { throw RunEnded{status}; }

// The checker run in this process on path, its standard output into a
// file: the status and the output. With `interrupted`, a Ctrl-C is marked
// before the run starts, as the signal thread marks one.
ChildResult RunHere(const std::string& path, const std::string& out_path, bool interrupted) {
  static char program[] = "trkprobe";
  std::string name = path;
  char* argv[] = {program, name.data(), nullptr};
  SetCommandLine(2, argv);
  ResetAll();
  ProcessEnd = EndInTest;
  const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int saved = dup(STDOUT_FILENO);
  dup2(out, STDOUT_FILENO);
  close(out);
  int status = -1;
  try {
    InitScreen();
    if (interrupted) MarkSignals(MarkBit(SIGINT));
    RunChecker();
  } catch (const RunEnded& ended) {
    status = ended.status;
  }
  dup2(saved, STDOUT_FILENO);
  close(saved);
  ResetAll();
  std::string text;
  char chunk[4096];
  const int in = open(out_path.c_str(), O_RDONLY | O_CLOEXEC);
  ssize_t got = 0;
  while ((got = read(in, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(got));
  close(in);
  return {status, text};
}

TEST(Resets, EachRunAfterAnyEndingIsAFreshProcesssRun) {
  ScratchDir dir;
  const std::string ok = dir.Write("ok.mid", StandardHeader(1, 2) + TrackChunk(5) + TrackChunk(6));
  const struct {
    const char* what;  // the ending of this run, which the next one follows
    std::string path;
    bool interrupted;
  } runs[] = {
      {"FILE OK!", ok, false},
      {"CAN'T OPEN FILE", dir.Path("missing.mid"), false},
      {"FILE OK!", ok, false},
      {"NOT valid midi file", dir.Write("text.mid", "this is no midi file at all"), false},
      {"FILE OK!", ok, false},
      {"TRACK LENGTH ERROR", dir.Write("cut.mid", StandardHeader(1, 1) + TrackChunk(100, "x")),
       false},
      {"FILE OK!", ok, false},
      {"full bullshit",
       dir.Write("more.mid", StandardHeader(1, 1) + TrackChunk(1) + TrackChunk(2) + TrackChunk(3)),
       false},
      {"Header error, then FILE OK!",
       dir.Write("header.mid", HeaderChunk(40, 1, 1) + TrackChunk(3)), false},
      {"run-time error 100", dir.Write("short.mid", std::string("MThd\0\0\0\6", 8)), false},
      {"FILE OK!", ok, false},
      {"run-time error 215", dir.Write("huge.mid", HeaderChunk(0x80000006, 0, 1) + TrackChunk(4)),
       false},
      {"FILE OK!", ok, false},
      {"the break", ok, true},
      {"FILE OK!", ok, false},
      {"NOT valid midi file", dir.Path("text.mid"), false},
      {"the break again", ok, true},
  };
  for (const auto& run : runs) {
    const ChildResult here = RunHere(run.path, dir.Path("out"), run.interrupted);
    if (run.interrupted) {
      EXPECT_EQ(here.status, 255) << run.what;
      EXPECT_EQ(here.out.substr(here.out.size() - 3), "^C\n") << run.what;
      continue;
    }
    const ChildResult fresh = RunProgram({CheckerPath(), run.path});
    EXPECT_EQ(here.status, fresh.status) << run.what;
    EXPECT_EQ(here.out, fresh.out) << run.what;
  }
}

}  // namespace
