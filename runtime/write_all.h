// SPDX-License-Identifier: MIT
// Writing a whole buffer to a descriptor, and the first failed write to
// standard output.
#pragma once

#include <cstdint>
#include <string_view>

// The operating system's error number of the first write to standard output
// that failed, or 0 while none has. A closed pipe counts as well: it is seen
// only where SIGPIPE was ignored when the program started (otherwise the
// signal ends the run, as it ends any filter), and then it is lost output
// like any other failure.
extern int StdoutError;

// Writes all of data to fd, carrying on after interrupted and partial writes
// (and waiting when fd is non-blocking); stops at the first real failure,
// which is noted in StdoutError when fd is standard output. The write is a
// wait the signal thread may take over (signal_turn.h). Once writes are
// bounded, it writes only what fd takes before the bound and notes nothing.
void WriteAll(int fd, std::string_view data);

// An ending is under way: from now on each write gives up what its
// descriptor has not taken within kSignalGraceMs of this call, so that a
// terminal held with Ctrl-S or a pipe nobody reads cannot hold the ending
// up, and a closed pipe fails the write (SIGPIPE blocked in the calling
// thread) rather than ending the process otherwise than the ending chosen.
void BoundWritesFromNow();
bool WritesBounded();
// The bound's deadline on the monotonic clock, in milliseconds.
int64_t WriteDeadlineMs();

// Writes what fd takes of data before deadlineMs (MonotonicMs, clock.h) and gives the
// rest up. A pipe, FIFO or terminal is written through a descriptor of the
// program's own opened without blocking, so that the flags of the one it
// shares with others stay as they are; a regular file as it is. Notes
// nothing. Async-signal-safe.
void WriteWithin(int fd, std::string_view data, int64_t deadlineMs);

// Back to unbounded writes and no failure noted; for harnesses.
void ResetWrites();
