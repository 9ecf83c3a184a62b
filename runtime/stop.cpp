// SPDX-License-Identifier: MIT
#include "runtime/stop.h"

#include <unistd.h>

#include <cstdlib>

#include "runtime/number_text.h"
#include "runtime/write_all.h"

int16_t ExitCode = 0;
bool ErrorAddrSet = false;
CodePlace ErrorAddr = {0, 0};
ExitHandler ExitProc = nullptr;
StreamClose CloseOutputStream = nullptr;
StopHook BeforeStop = nullptr;

namespace {

void EndWithExit(int status) { _exit(status); }

// FNV-1a over the file's base name, folded to 16 bits: the same for the same
// file in every build directory and every run.
uint16_t UnitNumber(const char* file) {
  const char* base = file;
  for (const char* p = file; *p != '\0'; ++p) {
    if (*p == '/') base = p + 1;
  }
  uint32_t hash = 2166136261u;
  for (const char* p = base; *p != '\0'; ++p) {
    hash ^= static_cast<unsigned char>(*p);
    hash *= 16777619u;
  }
  return static_cast<uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
}

// Set while the stop sequence runs: a stop asked for then (by an exit
// handler, say) keeps the ending that was under way, and a failed write
// found then is acted on at the end of the sequence, not at once.
bool stopping = false;

// Set once BeforeStop has run: it runs at the first ending asked for, and
// an ending it brings about itself goes through here again and on.
bool before_stop_ran = false;

void RunBeforeStop() {
  if (stopping || before_stop_ran || BeforeStop == nullptr) return;
  before_stop_ran = true;
  BeforeStop();
}

// A write to standard output that failed makes any other ending a run-time
// stop with the failure's number; an ending that is a run-time stop already
// keeps its own, the first failure of the run.
void TakeFailedWrite() {
  if (ErrorAddrSet || StdoutError == 0) return;
  ExitCode = static_cast<int16_t>(StdoutError);
  ErrorAddrSet = true;
  ErrorAddr = PlaceOf(__FILE__, __LINE__);
}

[[noreturn]] void StopSequence() {
  stopping = true;
  while (ExitProc != nullptr) {
    ExitHandler handler = ExitProc;
    ExitProc = nullptr;
    InOutRes = 0;
    handler();
  }
  // Standard input has no buffered reader here, so only Output has pending
  // text to write out before it is closed.
  if (CloseOutputStream != nullptr) CloseOutputStream();
  TakeFailedWrite();
  if (ErrorAddrSet) {
    char line[kRunTimeReportSize];
    FormatRunTimeReport(ExitCode, ErrorAddr, line);
    WriteAll(STDOUT_FILENO, line);
    // Standard output lost text, maybe this report too: standard error
    // gets it as well.
    if (StdoutError != 0) WriteAll(STDERR_FILENO, line);
  }
  // Cleared for a harness whose hook returns to it.
  stopping = false;
  ProcessEnd(ExitCode & 0xFF);
  // A replacement hook must not return; if it does, do not run on.
  std::abort();
}

}  // namespace

ProcessEndFunction ProcessEnd = EndWithExit;

CodePlace PlaceOf(const char* file, int line) {
  return CodePlace{UnitNumber(file), static_cast<uint16_t>(line)};
}

void FormatRunTimeReport(int16_t code, CodePlace place, char (&line)[kRunTimeReportSize]) {
  const unsigned low = static_cast<unsigned>(code) & 0xFFu;
  char* p = line;
  for (const char* s = "Runtime error "; *s != '\0'; ++s) *p++ = *s;
  PutFixedDigits(p, low, 10, 3);
  p += 3;
  for (const char* s = " at "; *s != '\0'; ++s) *p++ = *s;
  PutFixedDigits(p, place.Unit, 16, 4);
  p += 4;
  *p++ = ':';
  PutFixedDigits(p, place.Line, 16, 4);
  p += 4;
  *p++ = '.';
  *p++ = '\r';
  *p++ = '\n';
  *p = '\0';
}

void StopRun(int16_t status) {
  RunBeforeStop();
  if (!stopping) {
    ExitCode = status;
    ErrorAddrSet = false;
  }
  StopSequence();
}

void RunTimeStop(int16_t code, CodePlace place) {
  RunBeforeStop();
  if (!stopping) {
    ExitCode = code;
    ErrorAddrSet = true;
    ErrorAddr = place;
  }
  StopSequence();
}

void StopForFailedWrite(const char* file, int line) {
  if (StdoutError != 0 && !stopping)
    RunTimeStop(static_cast<int16_t>(StdoutError), PlaceOf(file, line));
}

void ResetStop() {
  ExitCode = 0;
  ErrorAddrSet = false;
  ErrorAddr = {0, 0};
  ExitProc = nullptr;
  CloseOutputStream = nullptr;
  stopping = false;
  BeforeStop = nullptr;
  before_stop_ran = false;
  ProcessEnd = EndWithExit;
}
