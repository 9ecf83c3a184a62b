// SPDX-License-Identifier: MIT
// The screen model: a grid of cells with a current window, a text attribute
// and a cursor, and the operations the checker draws with. It knows nothing
// of terminals; whoever shows it is told what needs telling through
// ScreenObserver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Colours of the attribute byte (foreground in bits 0-3, background in 4-6).
enum : uint8_t {
  Black = 0,
  Blue = 1,
  Green = 2,
  Cyan = 3,
  Red = 4,
  Magenta = 5,
  Brown = 6,
  LightGray = 7,
  DarkGray = 8,
  LightBlue = 9,
  LightGreen = 10,
  LightCyan = 11,
  LightRed = 12,
  LightMagenta = 13,
  Yellow = 14,
  White = 15,
  Blink = 128,
};

// One screen cell. A character two cells wide is held by its left cell
// (Width 2); the right cell has Width 0. The marks drawn with a cell's
// character (combining marks, joiners) are kept aside, a run for each
// distinct sequence of them: few cells have any, and each stays one word.
struct Cell {
  char32_t Ch;
  uint8_t Attr;
  uint8_t Width;
  uint16_t Marks;  // 0, or which run of marks is drawn with Ch (MarksOf)
};

// A row of cells as the model and the terminal's state hold it (cell_rows.h).
struct CellRow;

// Columns (or rows) From to To, counted from 1; From 0 for none.
struct ColumnSpan {
  int From;
  int To;
};

// The span widened to take in from to to.
inline void Widen(ColumnSpan& span, int from, int to) {
  if (span.From == 0) {
    span = {from, to};
    return;
  }
  if (from < span.From) span.From = from;
  if (to > span.To) span.To = to;
}

// What may have changed in the model since it was last cleared: for each
// row of the screen, top to bottom, its columns (every cell outside them is
// as it was then), and the first and last rows with any.
struct ModelChanges {
  std::vector<ColumnSpan> Columns;
  ColumnSpan Rows;
};

// A cell position, columns and rows counted from 1.
struct ScreenPoint {
  int X;
  int Y;
};

// The frame characters: corners, horizontal and vertical double lines.
struct FrameCharSet {
  char32_t ULeft, LLeft, URight, LRight, Horiz, Vert;
};
extern const FrameCharSet FrameChars;

// The screen's columns and rows.
extern int CurrentWidth;
extern int ScreenHeight;
// The current window's top-left and bottom-right cells, in screen coordinates.
extern ScreenPoint WindMin;
extern ScreenPoint WindMax;
// The attribute text is written in.
extern uint8_t TextAttr;
// The cursor, in screen coordinates.
extern ScreenPoint Cursor;

// Told about what the model does, after it has done it.
struct ScreenObserver {
  // Before the first operation that needs the whole screen; wholeScreenClear
  // when that operation clears the whole screen.
  void (*WholeScreenNeeded)(bool wholeScreenClear);
  // The current window's rows moved up by one; its new last row is blank.
  void (*WindowScrolled)(ScreenPoint min, ScreenPoint max, uint8_t attr);
  // A bell was written.
  void (*Beep)();
  // A drawing operation (not a write statement, which ends on its own
  // flush) has changed the screen; atOnce for a frame, which is shown
  // without waiting for the next update.
  void (*Drawn)(bool atOnce);
};
extern ScreenObserver Observer;

// A grid of width x height blank cells in attr, the whole screen as window,
// the cursor at the top left.
void InitModel(int width, int height, uint8_t attr);

// Whether lines a fast list writes at the window's last row and scrolls
// away at once are kept as text until the cells are looked at (the
// default, and again after InitModel), or put in cells at once, as a
// test's reference.
void KeepScrolledLines(bool keep);

// The cell at a screen position (inside the grid).
const Cell& CellAt(int x, int y);

// The grid's rows, top to bottom, each CurrentWidth columns wide: a scroll
// moves rows rather than their cells.
const CellRow* GridRows();

// The model's changes; whoever shows the model clears them once it has.
ModelChanges& ChangesSinceShown();

// Writes one character into a cell; positions outside the grid are not
// written. Halves of wide characters it cuts through become blanks.
void PutCell(int x, int y, char32_t ch, uint8_t attr, uint8_t width);

// The marks drawn with the cell's character, in the order written; empty
// for none. Valid until the next InitModel.
std::u32string_view MarksOf(const Cell& cell);

// Adds a mark to those drawn with the character in the cell at (x, y), the
// left cell of a wide one; nothing outside the grid or on a right half.
void AddMark(int x, int y, char32_t mark);

// Writes count one-cell characters (ASCII, each its own glyph) into the
// cells of row y from x on, each as PutCell would.
void PutNarrowCells(int x, int y, const char* chars, size_t count, uint8_t attr);

// Fills the current window with blanks in TextAttr; cursor to its top left.
void ClrScr();

// Draws a double-line frame in screen coordinates (not checked; clipped to
// the grid) and, when not empty, the header centred on its top row.
void FrameWindow(int leftCol, int topRow, int rightCol, int botRow, uint8_t fAttr, uint8_t hAttr,
                 std::string_view header);

// Makes the rectangle the current window, cursor at its top left; ignored
// unless it lies within the screen.
void Window(int left, int top, int right, int bottom);

// Sets the foreground; a colour above 15 also sets Blink, otherwise Blink is
// cleared. The background stays.
void TextColor(uint8_t colour);

// Moves the cursor to (x, y) of the current window; ignored outside it.
void GoToXY(int x, int y);

// Moves the current window's rows up by one, leaving a blank last row.
void ScrollWindowUp();

// Rings the bell.
void Beep();
