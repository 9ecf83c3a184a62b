// SPDX-License-Identifier: MIT
// Writing a whole buffer to a descriptor, and the first failed write to
// standard output.
#pragma once

#include <string_view>

// The operating system's error number of the first write to standard output
// that failed, or 0 while none has. A closed pipe counts as well: it is seen
// only where SIGPIPE was ignored when the program started (otherwise the
// signal ends the run, as it ends any filter), and then it is lost output
// like any other failure.
extern int StdoutError;

// Writes all of data to fd, carrying on after interrupted and partial writes
// (and waiting when fd is non-blocking); stops at the first real failure,
// which is noted in StdoutError when fd is standard output.
void WriteAll(int fd, std::string_view data);
