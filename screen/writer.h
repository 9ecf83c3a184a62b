// Text output into the current window of the screen model: characters at
// the cursor, CR, LF, BS and BEL acted on, wrap at the window's last column
// and scroll below its last row.
#pragma once

#include <string_view>

#include "screen/glyph.h"

// Writes one character at the cursor.
void WriteChar(const DisplayChar& c);

// Writes a UTF-8 text at the cursor, character by character.
void WriteText(std::string_view text);

// A line end: CR then LF.
void WriteLineEnd();
