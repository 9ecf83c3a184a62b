// SPDX-License-Identifier: MIT
// A text from outside the program (a file name) shortened in its middle, so
// that written from the cursor it ends within two rows of the window: what
// the writer writes instead of a name too long for the pane. Pure: the
// window and the cursor are given, nothing is written.
#pragma once

#include <vector>

#include "screen/glyph.h"

// Where a text is written: the window's first and last columns and the
// cursor's column, in screen coordinates.
struct TextColumns {
  int First;
  int Last;
  int Cursor;
};

// The character as a window from column first to last shows it: a wide one
// in a window one column wide is a stand-in of one cell.
DisplayChar FittedChar(const DisplayChar& c, int first, int last);

// chars as they are to be written from the cursor: unchanged when they end
// within two rows of the window, counted from the cursor's; otherwise their
// middle replaced by ellipsis, keeping as much of their start and their end
// as fills those two rows with the cursor still on the second. The cells
// are shared out evenly first, and a character is dropped where a wide one
// left a cell at a row's end unused; neither part is cut between a character
// and its marks (Width 0, which take no cell).
std::vector<DisplayChar> ElidedToTwoRows(const std::vector<DisplayChar>& chars,
                                         const std::vector<DisplayChar>& ellipsis, TextColumns at);
