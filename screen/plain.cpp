// SPDX-License-Identifier: MIT
#include "screen/plain.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <string>

#include "runtime/clock.h"
#include "runtime/write_all.h"
#include "screen/glyph.h"
#include "screen/pacing.h"

namespace {

// Held output older than this goes out at the next statement end or check.
constexpr int64_t kDueNanoseconds = 15'000'000;
// The most a single write to a pipe or a FIFO is sure to put in it
// undivided, so that runs sharing one never split each other's lines.
constexpr size_t kMostAPipeWrite = PIPE_BUF;
// A regular file or a device that is no terminal (/dev/null) takes larger
// writes: fewer calls for a long list.
constexpr size_t kMostAFileWrite = 64 * 1024;
// The most output held before its whole lines go out, into a pipe as into
// a file: into a pipe they then go back to back, a write of whole lines of
// at most PIPE_BUF bytes at a time, which costs less than a write each time
// PIPE_BUF bytes are held.
constexpr size_t kMostHeld = 64 * 1024;

// What plain output keeps between calls.
struct Plain {
  size_t MostAWrite = kMostAPipeWrite;
  bool Hold = false;
  bool AtLineStart = true;
  // Text not yet written; its first `Sent` bytes went out already during a
  // write that is under way.
  std::string Pending;
  size_t Sent = 0;
  // When the oldest byte of Pending was added, on the coarse clock: an age
  // of 15 ms needs no finer one.
  int64_t Oldest = 0;
  // When the due check looks at the clock.
  Pace DuePace;
};

Plain plain;

// The length of the next write of the bytes from `from` to `end`: as many
// whole lines as fit in one write; a single line too long for one is cut.
size_t NextWrite(const char* bytes, size_t from, size_t end) {
  if (end - from <= plain.MostAWrite) return end - from;
  for (size_t i = from + plain.MostAWrite; i > from; --i) {
    if (bytes[i - 1] == '\n') return i - from;
  }
  return plain.MostAWrite;
}

// Writes Pending from `Sent` to end, one write's worth at a time, each
// carried on after interrupted and partial writes; stops at the first
// failure (noted in StdoutError). Each write is a wait that the signal
// thread may take over: it then writes on from `Sent`, which a pipe's
// writes of at most PIPE_BUF bytes leave exact, since each is taken whole
// or not at all.
void WriteUpTo(size_t end) {
  const char* bytes = plain.Pending.data();
  while (plain.Sent < end && StdoutError == 0) {
    const size_t size = NextWrite(bytes, plain.Sent, end);
    WriteAll(STDOUT_FILENO, std::string_view(bytes + plain.Sent, size));
    plain.Sent = plain.Sent + size;
  }
}

// Writes the held bytes up to end and drops them from Pending.
void WriteHeld(size_t end) {
  plain.Sent = 0;
  WriteUpTo(end);
  plain.Pending.erase(0, end);
  plain.Sent = 0;
  plain.Oldest = CoarseNanoseconds();
}

// The held whole lines.
void WriteLines() {
  const size_t last = plain.Pending.rfind('\n');
  if (last != std::string::npos) WriteHeld(last + 1);
}

// The held whole lines, once the oldest held byte is due.
void WriteDueLines() {
  if (!plain.Pending.empty() && CoarseNanoseconds() - plain.Oldest >= kDueNanoseconds) WriteLines();
}

}  // namespace

void PlainWriteHeldForEnding(const char* line) {
  WriteUpTo(plain.Pending.size());
  const bool unfinished = !plain.Pending.empty() && plain.Pending.back() != '\n';
  if (line != nullptr) {
    size_t length = 0;
    while (line[length] != '\0') ++length;
    WriteAll(STDOUT_FILENO, std::string_view(line, length));
  } else if (unfinished) {
    WriteAll(STDOUT_FILENO, "\n");
  }
}

void InitPlain(bool holdOutput) {
  plain = Plain{};
  plain.Hold = holdOutput;
  struct stat out = {};
  if (plain.Hold && fstat(STDOUT_FILENO, &out) == 0 &&
      (S_ISREG(out.st_mode) || S_ISCHR(out.st_mode)))
    plain.MostAWrite = kMostAFileWrite;
  plain.Pending.reserve(kMostHeld + plain.MostAWrite);
}

void ResetPlain() { plain = Plain{}; }

void PlainText(std::string_view text) {
  if (text.empty()) return;
  if (plain.Pending.empty()) plain.Oldest = CoarseNanoseconds();
  AppendGlyphText(plain.Pending, text);
  plain.AtLineStart = false;
}

void PlainLineEnd() {
  if (plain.Pending.empty()) plain.Oldest = CoarseNanoseconds();
  plain.Pending.push_back('\n');
  plain.AtLineStart = true;
}

void PlainStatementEnd() {
  if (!plain.Hold) {
    WriteHeld(plain.Pending.size());
  } else if (plain.Pending.size() >= kMostHeld) {
    // As much as is held at most gains nothing from waiting: its whole
    // lines go out, write after write, and the rest waits.
    WriteLines();
  }
}

void PlainWriteDue() {
  if (plain.Pending.empty() || !ClockDue(plain.DuePace)) return;
  WriteDueLines();
}

void PlainCatchUp() {
  ClockRead(plain.DuePace);
  WriteDueLines();
}

void PlainClose() {
  if (!plain.AtLineStart) PlainLineEnd();
  WriteHeld(plain.Pending.size());
}
