// SPDX-License-Identifier: MIT
// Plain output into a pipe: lines are held until 64 KiB are, then go out
// together, whole lines in each write.
#include "screen/plain.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

namespace {

// The bytes waiting in the pipe read from fd.
int Waiting(int fd) {
  int count = 0;
  ioctl(fd, FIONREAD, &count);
  return count;
}

TEST(PlainOutput, IntoAPipeLinesWaitUntil64KiBAreHeldThenGoOutTogether) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  // Room for more than a burst, so that no write waits for this test.
  ASSERT_GE(fcntl(pipe_ends[1], F_SETPIPE_SZ, 1 << 20), 1 << 20);
  const int saved = dup(STDOUT_FILENO);
  dup2(pipe_ends[1], STDOUT_FILENO);
  InitPlain(true);
  const std::string line(99, 'x');
  int written = 0;
  int first_out = 0;
  for (int n = 0; n < 1000 && first_out == 0; ++n) {
    PlainText(line);
    PlainLineEnd();
    PlainStatementEnd();
    written += 100;
    first_out = Waiting(pipe_ends[0]);
    if (first_out == 0) {
      EXPECT_LT(written, 64 * 1024) << "held past 64 KiB";
    }
  }
  // The whole lines held went out at once, as soon as 64 KiB were.
  EXPECT_EQ(first_out, written);
  EXPECT_GE(first_out, 64 * 1024);
  EXPECT_LT(first_out, 64 * 1024 + 100);
  ResetPlain();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

}  // namespace
