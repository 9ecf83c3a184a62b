// SPDX-License-Identifier: MIT
#include "runtime/write_all.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>

#include "runtime/clock.h"
#include "runtime/signal_turn.h"

int StdoutError = 0;

namespace {

// The bound's deadline, 0 while writes are unbounded. Set by the thread
// that ends the run; the other one never writes again by then.
std::atomic<int64_t> deadline{0};

void NoteFailure(int fd, int error) {
  if (fd == STDOUT_FILENO && StdoutError == 0) StdoutError = error;
}

// "/proc/self/fd/" and fd's number, NUL-terminated, in path.
void DescriptorPath(int fd, char (&path)[32]) {
  static constexpr char kPrefix[] = "/proc/self/fd/";
  size_t at = 0;
  for (; kPrefix[at] != '\0'; ++at) path[at] = kPrefix[at];
  *std::to_chars(path + at, path + sizeof path - 1, static_cast<unsigned>(fd)).ptr = '\0';
}

void Pause5Ms() {
  struct timespec pause = {0, 5'000'000};
  nanosleep(&pause, nullptr);
}

}  // namespace

void WriteWithin(int fd, std::string_view data, int64_t deadlineMs) {
  struct stat info = {};
  const bool regular = fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode));
  int own = -1;
  if (!regular) {
    char path[32];
    DescriptorPath(fd, path);
    own = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }
  const int to = own >= 0 ? own : fd;
  while (!data.empty()) {
    const int64_t left = deadlineMs - MonotonicMs();
    if (left <= 0) break;
    if (!regular) {
      struct pollfd ready = {to, POLLOUT, 0};
      const int polled = poll(&ready, 1, static_cast<int>(left));
      if (polled < 0 && errno == EINTR) continue;
      if (polled <= 0 || (ready.revents & POLLOUT) == 0) break;
    }
    // Where the descriptor could not be opened again, no more than a pipe
    // takes at once once poll says it takes something.
    const size_t size = own < 0 && !regular && data.size() > PIPE_BUF ? PIPE_BUF : data.size();
    const ssize_t done = write(to, data.data(), size);
    if (done > 0) {
      data.remove_prefix(static_cast<size_t>(done));
    } else if (done < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Another write of the program holds a terminal: a moment later.
      if (own < 0 && errno != EINTR) break;
      Pause5Ms();
    } else {
      break;
    }
  }
  if (own >= 0) close(own);
}

void WriteAll(int fd, std::string_view data) {
  const int64_t bound = deadline.load(std::memory_order_relaxed);
  if (bound != 0) {
    WriteWithin(fd, data, bound);
    return;
  }
  EnterWait();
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
      break;
    }
  }
  LeaveWait();
}

void BoundWritesFromNow() {
  if (deadline.load() != 0) return;
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  deadline.store(MonotonicMs() + kSignalGraceMs);
}

bool WritesBounded() { return deadline.load(std::memory_order_relaxed) != 0; }

int64_t WriteDeadlineMs() { return deadline.load(); }

void ResetWrites() {
  deadline.store(0);
  StdoutError = 0;
}
