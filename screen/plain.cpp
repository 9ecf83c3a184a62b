// SPDX-License-Identifier: MIT
#include "screen/plain.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <string>

#include "runtime/write_all.h"
#include "screen/glyph.h"
#include "screen/signal_actions.h"
#include "screen/signal_sets.h"

namespace {

// Held output older than this goes out at the next statement end or check.
constexpr int64_t kDueNanoseconds = 15'000'000;
// The most a single write to a pipe is sure to put in it undivided.
constexpr size_t kMostAWrite = PIPE_BUF;

bool hold = false;
bool at_line_start = true;
// Text not yet written; its first `sent` bytes went out already during a
// write that is under way.
std::string pending;
volatile size_t sent = 0;
// When the oldest byte of pending was added.
int64_t oldest = 0;

// Set while pending is being changed; a signal that arrives meanwhile is
// noted in deferred and raised again once the change is done.
volatile std::sig_atomic_t busy = 0;
volatile std::sig_atomic_t deferred = 0;

// The coarse clock (a tick of a few milliseconds, read without the time
// stamp counter): an age of 15 ms needs no finer one, and it is read after
// every line of a long list.
int64_t Now() {
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The fences keep the compiler from moving the change out of the span in
// which the handler leaves pending alone.
void BeginChange() {
  busy = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void EndChange() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  busy = 0;
  if (deferred != 0) raise(deferred);
}

// The length of the next write of the bytes from `from` to `end`: as many
// whole lines as fit in one write; a single line too long for one is cut.
size_t NextWrite(const char* bytes, size_t from, size_t end) {
  if (end - from <= kMostAWrite) return end - from;
  for (size_t i = from + kMostAWrite; i > from; --i) {
    if (bytes[i - 1] == '\n') return i - from;
  }
  return kMostAWrite;
}

// Writes pending from `sent` to end, one write's worth at a time, each
// carried on after interrupted and partial writes; stops at the first
// failure (noted in StdoutError). Async-signal-safe.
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
  BeginChange();
  pending.erase(0, end);
  sent = 0;
  oldest = Now();
  EndChange();
}

// The held whole lines.
void WriteLines() {
  const size_t last = pending.rfind('\n');
  if (last != std::string::npos) WriteHeld(last + 1);
}

// What is held, an unfinished line ended, then the signal's own ending.
void OnEndingSignal(int sig) {
  if (busy != 0) {
    deferred = sig;
    return;
  }
  PlainWriteHeldFromSignal(nullptr);
  SetDefault(sig);
  Unblock(sig);
  raise(sig);
}

// Takes the ending signals over, each unless it was ignored or handled when
// found; they are blocked meanwhile, so that an ignored one arriving in
// between is dropped, not acted on.
void TakeEndingSignals() {
  sigset_t handled;
  sigemptyset(&handled);
  for (int sig : kOutsideEndingSignals) sigaddset(&handled, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&handled, sig);
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &handled, &previous);
  for (int sig : kOutsideEndingSignals) TakeOver(sig, OnEndingSignal, handled);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) TakeOver(sig, OnEndingSignal, handled);
  // Unblocked where the parent had them blocked, as a shell does.
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&handled, sig) == 1) sigdelset(&previous, sig);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

void PlainWriteHeldFromSignal(const char* line) {
  WriteUpTo(pending.size());
  const bool unfinished = !pending.empty() && pending.back() != '\n';
  if (line != nullptr) {
    size_t length = 0;
    while (line[length] != '\0') ++length;
    WriteAll(STDOUT_FILENO, std::string_view(line, length));
  } else if (unfinished) {
    [[maybe_unused]] ssize_t ignored = write(STDOUT_FILENO, "\n", 1);
  }
}

void InitPlain(bool holdOutput) {
  hold = holdOutput;
  at_line_start = true;
  pending.clear();
  pending.reserve(2 * kMostAWrite);
  if (hold) TakeEndingSignals();
}

void PlainText(std::string_view text) {
  if (text.empty()) return;
  BeginChange();
  if (pending.empty()) oldest = Now();
  AppendGlyphText(pending, text);
  EndChange();
  at_line_start = false;
}

void PlainLineEnd() {
  BeginChange();
  if (pending.empty()) oldest = Now();
  pending.push_back('\n');
  EndChange();
  at_line_start = true;
}

void PlainEndStatement() {
  if (!hold) {
    WriteHeld(pending.size());
  } else if (pending.size() >= kMostAWrite) {
    // A write's worth gains nothing from waiting: its whole lines go out,
    // a write at a time, and the rest waits.
    while (pending.size() >= kMostAWrite) {
      const size_t last = pending.rfind('\n');
      if (last == std::string::npos) break;
      WriteHeld(NextWrite(pending.data(), 0, last + 1));
    }
  }
}

void PlainWriteDue() {
  if (!pending.empty() && Now() - oldest >= kDueNanoseconds) WriteLines();
}

void PlainClose() {
  if (!at_line_start) PlainLineEnd();
  WriteHeld(pending.size());
}
