#include "runtime/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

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
      return;
    }
  }
}
