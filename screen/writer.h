// SPDX-License-Identifier: MIT
// Text output into the current window of the screen model: characters at
// the cursor, CR, LF, BS and BEL acted on, wrap at the window's last column
// and scroll below its last row.
#pragma once

#include <string_view>

#include "screen/glyph.h"

// Writes one character at the cursor. A mark (Width 0) goes into the cell
// of the character written just before it, on the row above where that
// character wrapped; with none (nothing written since the cursor was put
// where it is), it is a stand-in of one cell.
void WriteChar(const DisplayChar& c);

// Writes a UTF-8 text at the cursor, character by character.
void WriteText(std::string_view text);

// Writes a text from outside the program (a file name) at the cursor, every
// control character as its glyph. A text that would not end within two rows
// of the window, counted from the cursor, has its middle replaced by one
// "…" ("..." on a terminal that takes ASCII only), keeping as much of its start and its end as
// fills those two rows with the cursor still on the second, so that the line end after it starts
// the third; neither part is cut between a character and its marks.
void WriteOutsideText(std::string_view text);

// A line end: CR then LF.
void WriteLineEnd();

// Forgets the character last written, as at the start of a run.
void ResetWriter();
