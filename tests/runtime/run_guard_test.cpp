// SPDX-License-Identifier: MIT
// An exception that leaves the program's body ends the run through the stop
// sequence, as a run-time stop: the exit handlers (the terminal's tidy-up)
// run, the report is written and the status is the out-of-memory code.
#include "runtime/run_guard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/stop.h"
#include "support/run_program.h"

namespace {

void TidyUp() { [[maybe_unused]] ssize_t ignored = write(STDOUT_FILENO, "tidy ", 5); }

void ThrowBadAlloc() { throw std::bad_alloc(); }

void GrowTooFar() {
  std::vector<char> cells;
  cells.resize(cells.max_size() + 1);
}

TEST(RunGuard, AnEscapingExceptionIsARunTimeStop) {
  for (void (*body)() : {ThrowBadAlloc, GrowTooFar}) {
    const ChildResult r = RunInChild([body] {
      ExitProc = TidyUp;
      RunGuarded(body);
    });
    EXPECT_EQ(r.status, 12);
    EXPECT_TRUE(r.out.starts_with("tidy Runtime error 012 at ")) << r.out;
  }
}

}  // namespace
