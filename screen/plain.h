// Plain output, for when standard output is not a terminal the screen can be
// shown on: the text written goes out as lines, every character as a
// printable glyph, each line end as one LF; no frames, colours or cursor
// movement.
#pragma once

#include <string_view>

// Text of a write statement, every control character as its glyph.
void PlainText(std::string_view text);

// A line end of a write statement.
void PlainLineEnd();

// Writes out what is pending, in one write call.
void PlainFlush();

// The end of the run: pending text, and an LF to end an unfinished line.
void PlainClose();
