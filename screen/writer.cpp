// SPDX-License-Identifier: MIT
#include "screen/writer.h"

#include <algorithm>
#include <vector>

#include "screen/elision.h"
#include "screen/encoding.h"
#include "screen/model.h"

namespace {

// What the writer keeps between calls.
struct WriterState {
  // Where the cursor stood right after the writer last put a character in;
  // Y 0 when something else came since. A mark written with the cursor
  // still there is drawn with that character.
  ScreenPoint AfterChar = {0, 0};
};

WriterState writer;

// One line down; below the window's last row the window scrolls instead.
void LineFeed() {
  if (Cursor.Y < WindMax.Y) {
    ++Cursor.Y;
  } else {
    ScrollWindowUp();
  }
}

void NextLine() {
  Cursor.X = WindMin.X;
  LineFeed();
}

// The cell a mark written now is drawn with: that of the character before
// the cursor, if the writer put it there last; Y 0 for none. A character
// leaves the cursor at the window's first column only by ending the row
// above (which a scroll after it moved up with the cursor's row).
ScreenPoint JoinedCell() {
  if (writer.AfterChar.Y == 0 || Cursor.X != writer.AfterChar.X || Cursor.Y != writer.AfterChar.Y)
    return {0, 0};
  ScreenPoint cell = {Cursor.X - 1, Cursor.Y};
  if (Cursor.X == WindMin.X) cell = {WindMax.X, Cursor.Y - 1};
  if (cell.Y < WindMin.Y) return {0, 0};
  // The right half of a wide character: its left cell holds it.
  if (CellAt(cell.X, cell.Y).Width == 0) --cell.X;
  return cell;
}

void Control(char32_t code) {
  switch (code) {
    case U'\r': Cursor.X = WindMin.X; break;
    case U'\n': LineFeed(); break;
    case U'\b':
      if (Cursor.X > WindMin.X) --Cursor.X;
      break;
    default: Beep(); break;
  }
}

// A wide character in a window one column wide is shown as one cell.
DisplayChar Fitted(const DisplayChar& c) { return FittedChar(c, WindMin.X, WindMax.X); }

// What stands for the middle of a shortened text: "…", or where the
// terminal takes ASCII only, "...".
std::vector<DisplayChar> Ellipsis() {
  if (TerminalEncoding == TextEncoding::Ascii)
    return {{U'.', 1, false}, {U'.', 1, false}, {U'.', 1, false}};
  size_t pos = 0;
  return {NextDisplayChar("\u2026", pos, false)};
}

}  // namespace

void WriteChar(const DisplayChar& c) {
  if (c.Control) {
    writer.AfterChar.Y = 0;
    Control(c.Code);
    return;
  }
  if (c.Width == 0) {
    // A mark goes into the cell of the character before it, also across the
    // wrap that followed that character; with none, it is a stand-in.
    const ScreenPoint cell = JoinedCell();
    if (cell.Y != 0) {
      AddMark(cell.X, cell.Y, c.Code);
      return;
    }
    WriteChar({kStandIn, 1, false});
    writer.AfterChar.Y = 0;
    return;
  }
  const DisplayChar shown = Fitted(c);
  // A wide character that does not fit the rest of the row starts the next.
  if (shown.Width == 2 && Cursor.X == WindMax.X) NextLine();
  PutCell(Cursor.X, Cursor.Y, shown.Code, TextAttr, shown.Width);
  Cursor.X += shown.Width;
  if (Cursor.X > WindMax.X) NextLine();
  writer.AfterChar = Cursor;
}

void WriteText(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    // Printable ASCII up to the window's last column goes in at once, as
    // WriteChar puts it in character by character; only the bytes that fit
    // are looked at.
    const size_t room = Cursor.X <= WindMax.X ? static_cast<size_t>(WindMax.X - Cursor.X + 1) : 0;
    const std::string_view fits = text.substr(0, std::min(text.size(), pos + room));
    const size_t run = PrintableAsciiEnd(fits, pos) - pos;
    if (run == 0) {
      WriteChar(NextDisplayChar(text, pos, true));
      continue;
    }
    PutNarrowCells(Cursor.X, Cursor.Y, text.data() + pos, run, TextAttr);
    pos += run;
    Cursor.X += static_cast<int>(run);
    if (Cursor.X > WindMax.X) NextLine();
    writer.AfterChar = Cursor;
  }
}

void WriteOutsideText(std::string_view text) {
  std::vector<DisplayChar> chars;
  for (size_t pos = 0; pos < text.size();) chars.push_back(NextDisplayChar(text, pos, false));
  // Marks at the text's start with no character before them to be drawn
  // with are stand-ins, which take a cell each.
  const bool joins = JoinedCell().Y != 0;
  for (size_t i = 0; !joins && i < chars.size() && chars[i].Width == 0; ++i)
    chars[i] = {kStandIn, 1, false};
  for (const DisplayChar& c : ElidedToTwoRows(chars, Ellipsis(), {WindMin.X, WindMax.X, Cursor.X}))
    WriteChar(c);
}

void WriteLineEnd() {
  WriteChar({U'\r', 1, true});
  WriteChar({U'\n', 1, true});
}

void ResetWriter() { writer = WriterState{}; }
