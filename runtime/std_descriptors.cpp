// SPDX-License-Identifier: MIT
#include "runtime/std_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "runtime/stop.h"

namespace {

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

}  // namespace

void OpenStandardDescriptors(const char* file, int line) {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (IsOpen(fd)) continue;
    // The lowest free number is this one: the lower ones are open by now.
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0) RunTimeStop(static_cast<int16_t>(errno), PlaceOf(file, line));
    if (opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}
