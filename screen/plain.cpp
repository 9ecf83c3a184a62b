// SPDX-License-Identifier: MIT
#include "screen/plain.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <string>

#include "runtime/clock.h"
#include "runtime/record_file.h"
#include "runtime/write_all.h"
#include "screen/glyph.h"

namespace {

// Held output older than this goes out at the next statement end or check.
constexpr int64_t kDueNanoseconds = 15'000'000;
// The most a single write to a pipe or a FIFO is sure to put in it
// undivided, so that runs sharing one never split each other's lines.
constexpr size_t kMostAPipeWrite = PIPE_BUF;
// A regular file or a device that is no terminal (/dev/null) takes larger
// writes: fewer calls for a long list.
constexpr size_t kMostAFileWrite = 64 * 1024;

size_t most_a_write = kMostAPipeWrite;

bool hold = false;
bool at_line_start = true;
// Text not yet written; its first `sent` bytes went out already during a
// write that is under way.
std::string pending;
size_t sent = 0;
// When the oldest byte of pending was added, on the coarse clock: an age
// of 15 ms needs no finer one.
int64_t oldest = 0;
// The clock is read at every kChecksAClockRead-th due check, and at the
// first after each read of the file: a fast list checks after every line,
// and the lines held then go out at most a few microseconds late; a walk
// that reads slowly looks at the clock after each read.
constexpr int kChecksAClockRead = 32;
int checks_since_clock = 0;
uint64_t reads_seen = 0;

// The length of the next write of the bytes from `from` to `end`: as many
// whole lines as fit in one write; a single line too long for one is cut.
size_t NextWrite(const char* bytes, size_t from, size_t end) {
  if (end - from <= most_a_write) return end - from;
  for (size_t i = from + most_a_write; i > from; --i) {
    if (bytes[i - 1] == '\n') return i - from;
  }
  return most_a_write;
}

// Writes pending from `sent` to end, one write's worth at a time, each
// carried on after interrupted and partial writes; stops at the first
// failure (noted in StdoutError). Each write is a wait that the signal
// thread may take over: it then writes on from `sent`, which a pipe's
// writes of at most PIPE_BUF bytes leave exact, since each is taken whole
// or not at all.
void WriteUpTo(size_t end) {
  const char* bytes = pending.data();
  while (sent < end && StdoutError == 0) {
    const size_t size = NextWrite(bytes, sent, end);
    WriteAll(STDOUT_FILENO, std::string_view(bytes + sent, size));
    sent = sent + size;
  }
}

// Writes the held bytes up to end and drops them from pending.
void WriteHeld(size_t end) {
  sent = 0;
  WriteUpTo(end);
  pending.erase(0, end);
  sent = 0;
  oldest = CoarseNanoseconds();
}

// The held whole lines.
void WriteLines() {
  const size_t last = pending.rfind('\n');
  if (last != std::string::npos) WriteHeld(last + 1);
}

}  // namespace

void PlainWriteHeldForEnding(const char* line) {
  WriteUpTo(pending.size());
  const bool unfinished = !pending.empty() && pending.back() != '\n';
  if (line != nullptr) {
    size_t length = 0;
    while (line[length] != '\0') ++length;
    WriteAll(STDOUT_FILENO, std::string_view(line, length));
  } else if (unfinished) {
    WriteAll(STDOUT_FILENO, "\n");
  }
}

void InitPlain(bool holdOutput) {
  hold = holdOutput;
  at_line_start = true;
  pending.clear();
  most_a_write = kMostAPipeWrite;
  struct stat out = {};
  if (hold && fstat(STDOUT_FILENO, &out) == 0 && (S_ISREG(out.st_mode) || S_ISCHR(out.st_mode)))
    most_a_write = kMostAFileWrite;
  pending.reserve(2 * most_a_write);
}

void PlainText(std::string_view text) {
  if (text.empty()) return;
  if (pending.empty()) oldest = CoarseNanoseconds();
  AppendGlyphText(pending, text);
  at_line_start = false;
}

void PlainLineEnd() {
  if (pending.empty()) oldest = CoarseNanoseconds();
  pending.push_back('\n');
  at_line_start = true;
}

void PlainEndStatement() {
  if (!hold) {
    WriteHeld(pending.size());
  } else if (pending.size() >= most_a_write) {
    // A write's worth gains nothing from waiting: its whole lines go out,
    // a write at a time, and the rest waits.
    while (pending.size() >= most_a_write) {
      const size_t last = pending.rfind('\n');
      if (last == std::string::npos) break;
      WriteHeld(NextWrite(pending.data(), 0, last + 1));
    }
  }
}

void PlainWriteDue() {
  if (pending.empty() || (++checks_since_clock < kChecksAClockRead && FileReads == reads_seen))
    return;
  PlainCatchUp();
}

void PlainCatchUp() {
  checks_since_clock = 0;
  reads_seen = FileReads;
  if (!pending.empty() && CoarseNanoseconds() - oldest >= kDueNanoseconds) WriteLines();
}

void PlainClose() {
  if (!at_line_start) PlainLineEnd();
  WriteHeld(pending.size());
}
