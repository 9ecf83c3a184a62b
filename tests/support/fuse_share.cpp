// SPDX-License-Identifier: MIT
// A share that misbehaves as a slow or broken network file system would: it
// serves one regular file, read from a local copy at each request and not
// cached by the kernel (every read of the file reaches this program, unless
// --page-cache), and can stall, fail or slow down those reads. Tests and benchmarks run the
// program under it.
//
//   trk_fuse_share [options] MOUNTPOINT SOURCE
//
// The file appears as MOUNTPOINT/NAME, NAME being the last part of SOURCE,
// with SOURCE's size. Options (offsets and sizes in bytes):
//   --stall-from OFFSET  a read that reaches byte OFFSET never returns, like
//                        one from a hung server: it ignores the kernel's
//                        interrupts and ends only when the reading process is
//                        being killed (the kernel's own killable wait, which
//                        FUSE gives up once the share holds the request) or
//                        the share is unmounted
//   --eintr-on-interrupt with --stall-from: a stalled read that the kernel
//                        interrupts (a signal caught by the reader) fails
//                        with EINTR instead
//   --eio-at OFFSET      a read that covers byte OFFSET fails with EIO
//   --delay-ms N         each read is answered after N milliseconds
//   --max-read N         each read gives at most N bytes
//   --reopen             each open reads SOURCE as its name then has it, as a
//                        share that serves each open by path does: a file
//                        renamed over SOURCE is served from the next open
//                        on, under the same inode number, with its own size
//                        and times
//   --no-change-time     the file's change time is given as 0, as by a
//                        server that keeps none: only its size and
//                        modification time tell a file from another
//   --page-cache         reads go through the kernel's page cache, which
//                        drops the file's pages at each open: the kernel
//                        then reads ahead with requests of its own, several
//                        in flight, as over a network file system (the
//                        benchmarks' slow share; no short reads with it)
//   --foreground         stays in the foreground; otherwise the command
//                        returns once the share is mounted and it runs on in
//                        the background
// Unmount with `umount MOUNTPOINT` (or `fusermount3 -u`); the program then
// ends. Status 2 for a wrong command line, 1 when the share cannot be
// mounted.
#define FUSE_USE_VERSION 31

#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct ShareRules {
  int Source = -1;
  std::string SourcePath;
  std::string Name;
  long long StallFrom = -1;
  bool EintrOnInterrupt = false;
  long long EioAt = -1;
  long Delay = 0;
  long long MaxRead = -1;
  bool PageCache = false;
  bool Reopen = false;
  bool NoChangeTime = false;
};

ShareRules rules;

void Woken(int) {}

void SleepMs(long ms) {
  struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

bool SessionEnded() {
  struct fuse_context* context = fuse_get_context();
  return context == nullptr || context->fuse == nullptr ||
         fuse_session_exited(fuse_get_session(context->fuse)) != 0;
}

// True when the thread tid is gone or being killed: SIGKILL is pending on it,
// which is how the kernel ends every thread of a process that exits or dies
// of a signal.
bool ReaderDying(pid_t tid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(tid));
  FILE* status = std::fopen(path, "r");
  if (status == nullptr) return true;
  bool dying = false;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    unsigned long long pending = 0;
    if ((std::sscanf(line, "SigPnd: %llx", &pending) == 1 ||
         std::sscanf(line, "ShdPnd: %llx", &pending) == 1) &&
        (pending & (1ULL << (SIGKILL - 1))) != 0) {
      dying = true;
    }
    if (std::strncmp(line, "State:", 6) == 0 && std::strchr(line, 'Z') != nullptr) dying = true;
  }
  std::fclose(status);
  return dying;
}

bool IsTheFile(const char* path) { return path[0] == '/' && rules.Name == path + 1; }

int ShareGetattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
  std::memset(st, 0, sizeof *st);
  if (std::strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return 0;
  }
  if (!IsTheFile(path)) return -ENOENT;
  // With --reopen, an open file is the source its open found, a name the
  // source as it is now.
  struct stat source = {};
  const int looked = !rules.Reopen   ? fstat(rules.Source, &source)
                     : fi != nullptr ? fstat(static_cast<int>(fi->fh), &source)
                                     : stat(rules.SourcePath.c_str(), &source);
  if (looked != 0) return -errno;
  st->st_mode = S_IFREG | 0444;
  st->st_nlink = 1;
  st->st_size = source.st_size;
  st->st_mtim = source.st_mtim;
  if (!rules.NoChangeTime) st->st_ctim = source.st_ctim;
  return 0;
}

int ShareReaddir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t,
                 struct fuse_file_info*, enum fuse_readdir_flags) {
  if (std::strcmp(path, "/") != 0) return -ENOENT;
  fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, rules.Name.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  return 0;
}

int ShareOpen(const char* path, struct fuse_file_info* fi) {
  if (!IsTheFile(path)) return -ENOENT;
  if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
  // Past the page cache: each read of the reader is one request here, with
  // its own size, and a short answer is a short read.
  fi->direct_io = rules.PageCache ? 0 : 1;
  if (rules.Reopen) {
    const int fd = open(rules.SourcePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -errno;
    fi->fh = static_cast<uint64_t>(fd);
  }
  return 0;
}

int ShareRelease(const char*, struct fuse_file_info* fi) {
  if (rules.Reopen) close(static_cast<int>(fi->fh));
  return 0;
}

int ShareRead(const char* path, char* buffer, size_t size, off_t offset,
              struct fuse_file_info* fi) {
  if (!IsTheFile(path)) return -ENOENT;
  if (rules.Delay > 0) SleepMs(rules.Delay);
  const long long end = static_cast<long long>(offset) + static_cast<long long>(size);
  if (rules.StallFrom >= 0 && end > rules.StallFrom) {
    const pid_t reader = fuse_get_context()->pid;
    while (!SessionEnded() && !ReaderDying(reader)) {
      if (rules.EintrOnInterrupt && fuse_interrupted() != 0) return -EINTR;
      SleepMs(20);
    }
    return -EIO;
  }
  if (rules.EioAt >= 0 && offset <= rules.EioAt && rules.EioAt < end) return -EIO;
  if (rules.MaxRead >= 0 && size > static_cast<unsigned long long>(rules.MaxRead)) {
    size = static_cast<size_t>(rules.MaxRead);
  }
  const int source = rules.Reopen ? static_cast<int>(fi->fh) : rules.Source;
  const ssize_t got = pread(source, buffer, size, offset);
  return got < 0 ? -errno : static_cast<int>(got);
}

void* ShareInit(struct fuse_conn_info*, struct fuse_config* config) {
  config->direct_io = rules.PageCache ? 0 : 1;
  config->kernel_cache = 0;
  config->attr_timeout = 0;
  config->entry_timeout = 0;
  // The kernel's interrupts reach the read handler (fuse_interrupted).
  config->intr = 1;
  config->intr_signal = SIGUSR1;
  return nullptr;
}

bool Number(const char* text, long long low, long long& value) {
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || n < low) return false;
  value = n;
  return true;
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: trk_fuse_share [--stall-from OFFSET] [--eintr-on-interrupt] [--eio-at OFFSET]\n"
      "                      [--delay-ms N] [--max-read N] [--reopen] [--no-change-time]\n"
      "                      [--page-cache] [--foreground] MOUNTPOINT SOURCE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool foreground = false;
  std::vector<const char*> places;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    long long value = 0;
    const bool has_value = i + 1 < argc;
    if (option == "--stall-from" && has_value && Number(argv[i + 1], 0, value)) {
      rules.StallFrom = value;
      ++i;
    } else if (option == "--eio-at" && has_value && Number(argv[i + 1], 0, value)) {
      rules.EioAt = value;
      ++i;
    } else if (option == "--delay-ms" && has_value && Number(argv[i + 1], 0, value) &&
               value <= INT_MAX) {
      rules.Delay = static_cast<long>(value);
      ++i;
    } else if (option == "--max-read" && has_value && Number(argv[i + 1], 1, value)) {
      rules.MaxRead = value;
      ++i;
    } else if (option == "--reopen") {
      rules.Reopen = true;
    } else if (option == "--no-change-time") {
      rules.NoChangeTime = true;
    } else if (option == "--page-cache") {
      rules.PageCache = true;
    } else if (option == "--eintr-on-interrupt") {
      rules.EintrOnInterrupt = true;
    } else if (option == "--foreground") {
      foreground = true;
    } else if (option.rfind("--", 0) == 0) {
      return Usage();
    } else {
      places.push_back(argv[i]);
    }
  }
  if (places.size() != 2) return Usage();
  const std::string source = places[1];
  // By its whole path: the share runs on in / once it is in the background.
  if (char* whole = realpath(source.c_str(), nullptr); whole != nullptr) {
    rules.SourcePath = whole;
    std::free(whole);
  }
  rules.Name = source.substr(source.rfind('/') + 1);
  rules.Source = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (rules.Name.empty() || rules.Source < 0) {
    std::fprintf(stderr, "trk_fuse_share: cannot read %s\n", source.c_str());
    return 2;
  }
  struct fuse_operations operations = {};
  operations.getattr = ShareGetattr;
  operations.readdir = ShareReaddir;
  operations.open = ShareOpen;
  operations.read = ShareRead;
  operations.release = ShareRelease;
  operations.init = ShareInit;
  // The library wakes a handler whose request the kernel interrupts with
  // SIGUSR1, which must not end this program.
  struct sigaction wake = {};
  wake.sa_handler = Woken;
  sigemptyset(&wake.sa_mask);
  sigaction(SIGUSR1, &wake, nullptr);
  std::vector<char*> fuse_argv = {argv[0], const_cast<char*>("-o"),
                                  const_cast<char*>("fsname=trk_fuse_share")};
  if (foreground) fuse_argv.push_back(const_cast<char*>("-f"));
  fuse_argv.push_back(const_cast<char*>(places[0]));
  return fuse_main(static_cast<int>(fuse_argv.size()), fuse_argv.data(), &operations, nullptr) == 0
             ? 0
             : 1;
}
