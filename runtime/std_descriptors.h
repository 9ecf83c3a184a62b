// SPDX-License-Identifier: MIT
// The standard descriptors the program starts with.
#pragma once

// Opens /dev/null on each of standard input, output and error that is closed
// at start, so that no file the program opens later takes one of their
// numbers (a checked file must never become standard output). Called first,
// before anything opens a file; a failure to open it is a run-time stop
// with the open's error number.
void OpenStandardDescriptors(const char* file = __builtin_FILE(), int line = __builtin_LINE());
