// SPDX-License-Identifier: MIT
// Fuzzes the checker's whole path from the bytes of a file to its ending:
// header check, track scan and the text they write into the screen model.
// Every input must end in one of the defined endings: the normal end or an
// ending on a message (status 0, no report), or a run-time stop with error
// 100 or 215. Anything else aborts, and so counts as a finding.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/run_flow.h"
#include "runtime/argument.h"
#include "runtime/output.h"
#include "runtime/stop.h"
#include "screen/writer.h"
#include "support/reset_all.h"

namespace {

// How a run ended, carried from the process-ending hook back to the harness.
struct RunEnded {
  int status;
};

void EndInHarness(int status) { throw RunEnded{status}; }

void Nothing() {}

// Output goes into the screen model, as on a terminal, without one.
constexpr OutputWriter kModelWriter = {WriteText, WriteOutsideText, WriteLineEnd, Nothing, Nothing};

// Every layer as at the start of a process, the output into the model and
// the process's end into the harness.
void ResetRun() {
  ResetAll();
  BindOutput(kModelWriter);
  ProcessEnd = EndInHarness;
}

// The lowest descriptor not in use: the files a run leaves open (as the
// end of a process would release them) are those from here on.
int LowestFreeDescriptor() {
  const int fd = dup(STDERR_FILENO);
  close(fd);
  return fd;
}

bool DefinedEnding(int status) {
  if (status != (ExitCode & 0xFF)) return false;
  if (!ErrorAddrSet) return status == 0;
  return status == 100 || status == 215;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int input = memfd_create("trkprobe-input", MFD_CLOEXEC);
  static std::string path = "/proc/self/fd/" + std::to_string(input);
  if (input < 0 || ftruncate(input, 0) != 0 ||
      pwrite(input, data, size, 0) != static_cast<ssize_t>(size)) {
    std::abort();
  }
  static char program[] = "trkprobe";
  char* argv[] = {program, path.data(), nullptr};
  SetCommandLine(2, argv);
  ResetRun();
  const int first_free = LowestFreeDescriptor();
  int status = -1;
  try {
    RunChecker();
  } catch (const RunEnded& ended) {
    status = ended.status;
  }
  for (int fd = first_free; fd < first_free + 16; ++fd) {
    if (fd != input) close(fd);
  }
  if (!DefinedEnding(status)) std::abort();
  return 0;
}
