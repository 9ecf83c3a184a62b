// SPDX-License-Identifier: MIT
// The process frame: the one stop sequence every run ends through, the
// exit-handler chain, the run-time error report and the stop for a pending
// I/O status (runtime/io_status.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/io_status.h"
#include "runtime/write_all.h"

// A place in the program's source that a failed check is reported at: a
// 16-bit number for the source file and the line, shown as XXXX:XXXX.
struct CodePlace {
  uint16_t Unit;
  uint16_t Line;
};

// Identifies a source position; every checked operation takes one through
// default arguments, so it names the line of its caller.
CodePlace PlaceOf(const char* file, int line);

// An exit handler; one that was registered over an earlier one puts that one
// back into ExitProc when it runs.
using ExitHandler = void (*)();

// The status the stop sequence ends the process with.
extern int16_t ExitCode;
// Set by RunTimeStop only; the report is written when it is set.
extern bool ErrorAddrSet;
extern CodePlace ErrorAddr;
// The slot through which exit handlers chain; empty when none is registered.
extern ExitHandler ExitProc;
// Closes Output at the end of the run, after the exit handlers: the writer's
// pending text is written out. Set when a writer is bound to Output (the
// stop sequence's only way to it); empty while there is nothing to close.
using StreamClose = void (*)();
extern StreamClose CloseOutputStream;

// The very last step of the stop sequence, ending the process with the given
// status. Defaults to _exit; a harness may replace it to see each ending.
using ProcessEndFunction = void (*)(int status);
extern ProcessEndFunction ProcessEnd;

// Called once as a run's ending starts (StopRun, RunTimeStop), before the
// ending is chosen: the layer above acts on what is pending there, which
// may end the run otherwise (a Ctrl-C sent before the end). Empty when
// nobody needs it.
using StopHook = void (*)();
extern StopHook BeforeStop;

// Ends the run normally with the given exit status; no report. It becomes a
// run-time stop instead, with the failure's error number as status, when a
// write to standard output failed during the run (StdoutError).
[[noreturn]] void StopRun(int16_t status);

// Ends the run after a failed check: runs the stop sequence, then writes
// "Runtime error NNN at XXXX:XXXX." to standard output, and to standard
// error as well when a write to standard output has failed. Once the stop
// sequence is under way, a stop asked for keeps the ending already chosen.
[[noreturn]] void RunTimeStop(int16_t code, CodePlace place);

// Ends the run with the run-time stop for a pending code, at the caller's
// place. A test of InOutRes where none is pending.
inline void CheckIoStatus(const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (InOutRes != 0) RunTimeStop(InOutRes, PlaceOf(file, line));
}

// Ends the run with a run-time stop, at the caller's place, when a write to
// standard output has failed: the failure's error number is the status.
// Does nothing while the stop sequence runs, which takes the failure itself.
// A test of StdoutError where no write has failed: the checkpoint makes it
// after every line.
void StopForFailedWrite(const char* file, int line);
inline void CheckStdoutWrites(const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (StdoutError != 0) StopForFailedWrite(file, line);
}

// Room for the report line: "Runtime error NNN at XXXX:XXXX." CR LF and a NUL.
constexpr size_t kRunTimeReportSize = 40;

// The report line for a code and place, CR LF included, NUL-terminated.
void FormatRunTimeReport(int16_t code, CodePlace place, char (&line)[kRunTimeReportSize]);

// The process frame as at the start of a process: no status, no report, no
// handler, nothing to close, no stop under way, no hook before it, the
// process ended by _exit.
// For harnesses that run the program more than once in one process.
void ResetStop();
