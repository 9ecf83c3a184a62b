// SPDX-License-Identifier: MIT
// Plain output, for when standard output is not a terminal the screen can be
// shown on: the text written goes out as lines, every character as a
// printable glyph, each line end as one LF; no frames, colours or cursor
// movement.
//
// On a terminal each write statement goes out as it ends. To a pipe or a
// file the output is held and written in whole lines, at most PIPE_BUF bytes
// a write to a pipe or a FIFO, so that runs sharing one never split each
// other's lines, and up to 64 KiB a write to a regular file (whose writes
// the kernel keeps whole) or a device that is no terminal: the whole lines
// held go out once the oldest held byte is 15 ms old (at a statement end or
// a due check) or once 64 KiB are held, and all of it at the end of the
// run, also when a signal ends it.
#pragma once

#include <string_view>

// Sets plain output up for standard output: held in whole lines when hold is
// set (a pipe or a file), written as each statement ends otherwise.
void InitPlain(bool hold);

// Plain output as at the start of a process: nothing held.
void ResetPlain();

// Text of a write statement, every control character as its glyph.
void PlainText(std::string_view text);

// A line end of a write statement.
void PlainLineEnd();

// The end of a write statement: written at once, or, once 64 KiB are held,
// its whole lines. The held lines that are due are left to the
// checkpoint that follows every statement end.
void PlainStatementEnd();

// The held whole lines, once the oldest held byte is 15 ms old; the clock
// looked at every few calls only (a due check after every line).
void PlainWriteDue();

// The same, the clock looked at now: before a read that may wait.
void PlainCatchUp();

// The end of the run: pending text, and an LF to end an unfinished line.
void PlainClose();

// For an ending, from whichever thread ends the run (the other one no longer
// touching the output): what is held, then `line` (the break's "^C" and its
// line end) or, without one, an LF to end an unfinished line. The writes
// are bounded by then (write_all.h).
void PlainWriteHeldForEnding(const char* line);
