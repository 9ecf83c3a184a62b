// SPDX-License-Identifier: MIT
// The screen layer on a pseudo-terminal of its own: text written before the
// model is shown reaches the terminal at each write statement's end, not
// later with the first update.
#include "screen/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "runtime/output.h"
#include "screen/screen.h"
#include "support/run_program.h"

namespace {

// What arrived at the terminal within a second.
std::string ReadArrived(int master) {
  std::string arrived;
  struct pollfd ready = {master, POLLIN, 0};
  char buffer[256];
  while (poll(&ready, 1, 1000) > 0) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    arrived.append(buffer, static_cast<size_t>(got));
    if (arrived.find('\n') != std::string::npos) break;
  }
  return arrived;
}

TEST(Terminal, TextBeforeTheModelIsShownIsSentAtEachStatementEnd) {
  const ChildResult r = RunInChild([] {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) _exit(77);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    struct winsize size = {25, 80, 0, 0};
    ioctl(terminal, TIOCSWINSZ, &size);
    const int report = dup(STDOUT_FILENO);
    dup2(terminal, STDOUT_FILENO);
    setenv("TERM", "xterm", 1);
    InitScreen();
    WriteLn("passed");
    const TerminalCounts sent = TerminalSent();
    const std::string seen = std::string(TerminalShowsModel() ? "shown" : "passing") + " " +
                             std::to_string(sent.Writes) + " " + std::to_string(sent.Bytes) + " " +
                             ReadArrived(master);
    [[maybe_unused]] ssize_t ignored = write(report, seen.data(), seen.size());
    _exit(0);
  });
  if (r.status == 77) GTEST_SKIP() << "no pseudo-terminal";
  // One write of the statement's 8 bytes, the line end's LF given a CR of
  // its own by the terminal's output processing.
  EXPECT_EQ(r.out, "passing 1 8 passed\r\r\n");
}

}  // namespace
