// SPDX-License-Identifier: MIT
#include "runtime/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

int StdoutError = 0;

namespace {

void NoteFailure(int fd, int error) {
  if (fd == STDOUT_FILENO && StdoutError == 0) StdoutError = error;
}

}  // namespace

void WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t done = write(fd, data.data(), data.size());
    if (done > 0) {
      data.remove_prefix(static_cast<size_t>(done));
    } else if (done < 0 && errno == EINTR) {
      continue;
    } else if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd wait_for = {fd, POLLOUT, 0};
      poll(&wait_for, 1, -1);
    } else {
      // A write that takes nothing without an error cannot go on either.
      NoteFailure(fd, done < 0 ? errno : EIO);
      return;
    }
  }
}
