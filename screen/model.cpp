// SPDX-License-Identifier: MIT
#include "screen/model.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "screen/cell_rows.h"
#include "screen/deferred_lines.h"
#include "screen/glyph.h"

const FrameCharSet FrameChars = {U'\u2554', U'\u255A', U'\u2557', U'\u255D', U'\u2550', U'\u2551'};

int CurrentWidth = 80;
int ScreenHeight = 25;
ScreenPoint WindMin = {1, 1};
ScreenPoint WindMax = {80, 25};
uint8_t TextAttr = LightGray;
ScreenPoint Cursor = {1, 1};
ScreenObserver Observer = {nullptr, nullptr, nullptr, nullptr};

namespace {

// What the model keeps besides the records above.
struct ModelState {
  // The grid's rows in screen order: a scroll of the whole width turns the
  // window's rows round instead of moving their cells.
  std::vector<CellRow> Rows;
  // What changed since the changes were last cleared.
  ModelChanges Changes;
  // Whether the observer has been told that the whole screen is needed.
  bool WholeScreenTold = false;
  // The runs of marks that cells have, each once: a cell's Marks is its
  // run's index plus one. A name's marks make a few runs, which last the run
  // of the program; once 65,535 are there, further marks are not drawn. Each
  // run in memory of its own, so that it stays where it is as others are
  // added; and no memory taken before a run has marks (the model is made
  // before main, where memory that cannot be had would end the process
  // unreported).
  std::vector<std::unique_ptr<std::u32string>> MarkRuns;
  std::map<std::u32string, uint16_t> MarkRunNumbers;
};

ModelState model;

constexpr Cell kOutside = {U' ', LightGray, 1, 0};

bool InGrid(int x, int y) { return x >= 1 && x <= CurrentWidth && y >= 1 && y <= ScreenHeight; }

CellRow& RowAt(int y) { return model.Rows[static_cast<size_t>(y - 1)]; }

// The cell at (x, y) to be read, and to be written (held one by one).
const Cell& At(int x, int y) { return CellIn(RowAt(y), x); }
Cell& HeldAt(int x, int y) { return HeldCell(RowAt(y), x); }

// Columns from to to of row y (clipped to the grid) noted as changed.
void NoteChanged(int from, int to, int y) {
  from = std::max(from, 1);
  to = std::min(to, CurrentWidth);
  if (from > to) return;
  Widen(model.Changes.Columns[static_cast<size_t>(y - 1)], from, to);
  Widen(model.Changes.Rows, y, y);
}

void BlankCell(int x, int y) {
  if (!InGrid(x, y)) return;
  NoteChanged(x, x, y);
  Cell& cell = HeldAt(x, y);
  cell.Ch = U' ';
  cell.Width = 1;
  cell.Marks = 0;
}

// Blanks the other half of a wide character that a write at (x, y) cuts.
void CutWide(int x, int y) {
  // The width copied: blanking a cell may move the row's cells.
  const uint8_t width = At(x, y).Width;
  if (width == 0) BlankCell(x - 1, y);
  if (width == 2) BlankCell(x + 1, y);
}

void TellDrawn(bool atOnce = false) {
  if (Observer.Drawn != nullptr) Observer.Drawn(atOnce);
}

void NeedWholeScreen(bool wholeScreenClear) {
  if (model.WholeScreenTold) return;
  model.WholeScreenTold = true;
  if (Observer.WholeScreenNeeded != nullptr) Observer.WholeScreenNeeded(wholeScreenClear);
}

bool WindowIsWholeScreen() {
  return WindMin.X == 1 && WindMin.Y == 1 && WindMax.X == CurrentWidth && WindMax.Y == ScreenHeight;
}

// After cells moved inside the window on row y, a wide character no longer
// whole at the window's edges becomes blanks.
void MendWindowEdges(int y) {
  if (At(WindMin.X, y).Width == 0) BlankCell(WindMin.X, y);
  if (WindMin.X > 1 && At(WindMin.X - 1, y).Width == 2) BlankCell(WindMin.X - 1, y);
  if (At(WindMax.X, y).Width == 2) BlankCell(WindMax.X, y);
  if (WindMax.X < CurrentWidth && At(WindMax.X + 1, y).Width == 0) BlankCell(WindMax.X + 1, y);
}

// Blanks across the window's row y; wide characters it cuts at the window's
// edges become blanks.
void FillWindowRow(int y, uint8_t attr) {
  if (!InGrid(WindMin.X, y) || !InGrid(WindMax.X, y)) return;
  CutWide(WindMin.X, y);
  CutWide(WindMax.X, y);
  NoteChanged(WindMin.X, WindMax.X, y);
  FillCells(RowAt(y), WindMin.X, WindMax.X, CurrentWidth, Cell{U' ', attr, 1, 0});
}

// Writes narrow characters into cells at once, as PutCell would one by one.
void PutNarrowCellsNow(int x, int y, const char* chars, size_t count, uint8_t attr) {
  if (y < 1 || y > ScreenHeight) return;
  // The characters that land inside the grid.
  const int64_t first = std::max<int64_t>(x, 1);
  const int64_t last =
      std::min<int64_t>(int64_t{x} + static_cast<int64_t>(count) - 1, CurrentWidth);
  if (first > last) return;
  // Held one by one up to the cell after the last, which a cut wide
  // character may blank, before any is written.
  const int after = static_cast<int>(std::min<int64_t>(last + 1, CurrentWidth));
  NoteChanged(static_cast<int>(first), static_cast<int>(last), y);
  CellRow& row = RowAt(y);
  HeldCell(row, after);
  const char* const from = chars + (first - x);
  const size_t length = static_cast<size_t>(last - first + 1);
  Cell* const cells_at = row.Cells.data() + (first - 1);
  bool all_narrow = true;
  for (size_t i = 0; i < length; ++i) all_narrow &= cells_at[i].Width == 1;
  for (size_t i = 0; i < length; ++i) {
    // PutCell for a width of 1; over cells that are all one cell wide it
    // cuts nothing.
    if (!all_narrow) CutWide(static_cast<int>(first) + static_cast<int>(i), y);
    cells_at[i] = Cell{static_cast<unsigned char>(from[i]), attr, 1, 0};
  }
}

// The window's columns of row y + 1 copied into row y, the columns the
// row below has as its fill kept as a fill where the window reaches the
// row's end.
void CopyWindowCells(int y) {
  CellRow& to = RowAt(y);
  const CellRow& from = RowAt(y + 1);
  const int held = std::min(WindMax.X, HeldColumns(from));
  if (WindMax.X == CurrentWidth && held < WindMax.X) {
    if (held >= WindMin.X) HeldCell(to, held);
    for (int x = WindMin.X; x <= held; ++x) to.Cells[static_cast<size_t>(x - 1)] = CellIn(from, x);
    FillCells(to, std::max(WindMin.X, held + 1), CurrentWidth, CurrentWidth, from.Fill);
    return;
  }
  HeldCell(to, WindMax.X);
  for (int x = WindMin.X; x <= WindMax.X; ++x)
    to.Cells[static_cast<size_t>(x - 1)] = CellIn(from, x);
}

// The scroll itself, the blank row left in fillAttr.
void ScrollWindowUpNow(uint8_t fillAttr) {
  const int width = WindMax.X - WindMin.X + 1;
  const int top = WindMin.Y;
  const int bottom = WindMax.Y;
  // Every row of the window (a wide character cut at its edges is noted
  // where it is blanked).
  for (int y = top; y <= bottom; ++y) NoteChanged(WindMin.X, WindMax.X, y);
  if (CurrentWidth - width <= width && top < bottom) {
    // Fewer cells outside the window than in it: the rows are turned round,
    // the top one becoming the bottom one, and the cells outside the window
    // put back in their rows. The bottom row's blanking looks at its edges as
    // they were before the scroll.
    const Cell first = At(WindMin.X, bottom);
    const Cell last = At(WindMax.X, bottom);
    std::rotate(model.Rows.begin() + (top - 1), model.Rows.begin() + top,
                model.Rows.begin() + bottom);
    for (int x = 1; x <= CurrentWidth; ++x) {
      if (x == WindMin.X) x = WindMax.X + 1;
      if (x > CurrentWidth) break;
      const Cell kept = At(x, bottom);
      for (int y = bottom; y > top; --y) {
        const Cell above = At(x, y - 1);
        HeldAt(x, y) = above;
      }
      HeldAt(x, top) = kept;
    }
    for (int y = top; y < bottom; ++y) MendWindowEdges(y);
    HeldAt(WindMin.X, bottom) = first;
    HeldAt(WindMax.X, bottom) = last;
  } else {
    for (int y = top; y < bottom; ++y) {
      CopyWindowCells(y);
      MendWindowEdges(y);
    }
  }
  FillWindowRow(bottom, fillAttr);
}

// The model's ways of putting kept lines in.
void PutBottomTextNow(const char* text, size_t length, uint8_t attr) {
  PutNarrowCellsNow(WindMin.X, WindMax.Y, text, length, attr);
}
constexpr DeferredLineSink kIntoCells = {PutBottomTextNow, ScrollWindowUpNow};

// Puts the lines kept as text in, before the cells are looked at or changed
// otherwise.
void BringCellsUpToDate() {
  if (LinesDeferred()) PutDeferredLines(kIntoCells);
}

int WindowRows() { return WindMax.Y - WindMin.Y + 1; }
int WindowColumns() { return WindMax.X - WindMin.X + 1; }

// The header's next character; a mark at its start, with no character to
// be drawn with, as a stand-in.
DisplayChar NextHeaderChar(std::string_view header, size_t& pos) {
  const bool first = pos == 0;
  const DisplayChar c = NextDisplayChar(header, pos, false);
  if (c.Width == 0 && first) return {kStandIn, 1, false};
  return c;
}

// The header's cell count, and the byte length of its first `cells` cells
// (with the marks of the last character that fits).
int HeaderCells(std::string_view header, int limit, size_t& bytes) {
  int used = 0;
  size_t pos = 0;
  bytes = 0;
  while (pos < header.size()) {
    const DisplayChar c = NextHeaderChar(header, pos);
    if (used + c.Width > limit) break;
    used += c.Width;
    bytes = pos;
  }
  return used;
}

// The header centred on the frame's top row, cut to its w inner columns.
void DrawHeader(int leftCol, int topRow, int w, uint8_t hAttr, std::string_view header) {
  if (header.empty() || w <= 0) return;
  size_t bytes = 0;
  const int length = HeaderCells(header, w, bytes);
  int x = leftCol + (w + 2 - length) / 2;
  int last = x;
  size_t pos = 0;
  while (pos < bytes) {
    const DisplayChar c = NextHeaderChar(header, pos);
    if (c.Width == 0) {
      AddMark(last, topRow, c.Code);
      continue;
    }
    PutCell(x, topRow, c.Code, hAttr, c.Width);
    last = x;
    x += c.Width;
  }
}

}  // namespace

void InitModel(int width, int height, uint8_t attr) {
  ResetDeferredLines();
  model = ModelState{};
  CurrentWidth = width;
  ScreenHeight = height;
  model.Rows.assign(static_cast<size_t>(height), CellRow{{}, Cell{U' ', attr, 1, 0}});
  model.Changes.Columns.assign(static_cast<size_t>(height), ColumnSpan{1, width});
  model.Changes.Rows = {1, height};
  WindMin = {1, 1};
  WindMax = {width, height};
  TextAttr = attr;
  Cursor = {1, 1};
}

void KeepScrolledLines(bool keep) {
  BringCellsUpToDate();
  KeepDeferredLines(keep);
}

const Cell& CellAt(int x, int y) {
  BringCellsUpToDate();
  return InGrid(x, y) ? At(x, y) : kOutside;
}

const CellRow* GridRows() {
  BringCellsUpToDate();
  return model.Rows.data();
}

ModelChanges& ChangesSinceShown() {
  BringCellsUpToDate();
  return model.Changes;
}

void PutCell(int x, int y, char32_t ch, uint8_t attr, uint8_t width) {
  BringCellsUpToDate();
  if (!InGrid(x, y)) return;
  if (width == 2 && !InGrid(x + 1, y)) return;
  NoteChanged(x, x + width - 1, y);
  CutWide(x, y);
  HeldAt(x, y) = Cell{ch, attr, width, 0};
  if (width == 2) {
    CutWide(x + 1, y);
    HeldAt(x + 1, y) = Cell{U' ', attr, 0, 0};
  }
}

std::u32string_view MarksOf(const Cell& cell) {
  if (cell.Marks == 0 || cell.Marks > model.MarkRuns.size()) return {};
  return *model.MarkRuns[cell.Marks - 1u];
}

void AddMark(int x, int y, char32_t mark) {
  BringCellsUpToDate();
  if (!InGrid(x, y) || At(x, y).Width == 0) return;
  NoteChanged(x, x, y);
  Cell& cell = HeldAt(x, y);
  std::u32string run(MarksOf(cell));
  run.push_back(mark);
  const auto found = model.MarkRunNumbers.find(run);
  if (found != model.MarkRunNumbers.end()) {
    cell.Marks = found->second;
    return;
  }
  if (model.MarkRuns.size() >= UINT16_MAX) return;
  model.MarkRuns.push_back(std::make_unique<std::u32string>(run));
  const auto number = static_cast<uint16_t>(model.MarkRuns.size());
  model.MarkRunNumbers.emplace(std::move(run), number);
  cell.Marks = number;
}

void PutNarrowCells(int x, int y, const char* chars, size_t count, uint8_t attr) {
  if (x == WindMin.X && y == WindMax.Y &&
      DeferBottomText(chars, count, attr, WindowColumns(), WindowRows())) {
    return;
  }
  BringCellsUpToDate();
  PutNarrowCellsNow(x, y, chars, count, attr);
}

void ClrScr() {
  BringCellsUpToDate();
  NeedWholeScreen(WindowIsWholeScreen());
  for (int y = WindMin.Y; y <= WindMax.Y; ++y) FillWindowRow(y, TextAttr);
  Cursor = WindMin;
  TellDrawn();
}

void FrameWindow(int leftCol, int topRow, int rightCol, int botRow, uint8_t fAttr, uint8_t hAttr,
                 std::string_view header) {
  BringCellsUpToDate();
  NeedWholeScreen(false);
  const int w = rightCol - leftCol - 1;
  auto draw_line = [&](int y, char32_t left, char32_t right) {
    PutCell(leftCol, y, left, fAttr, 1);
    for (int x = leftCol + 1; x <= leftCol + w; ++x) PutCell(x, y, FrameChars.Horiz, fAttr, 1);
    PutCell(rightCol, y, right, fAttr, 1);
  };
  draw_line(topRow, FrameChars.ULeft, FrameChars.URight);
  for (int y = topRow + 1; y < botRow; ++y) {
    PutCell(leftCol, y, FrameChars.Vert, fAttr, 1);
    PutCell(rightCol, y, FrameChars.Vert, fAttr, 1);
  }
  draw_line(botRow, FrameChars.LLeft, FrameChars.LRight);
  DrawHeader(leftCol, topRow, w, hAttr, header);
  // A pane is on the screen when it is drawn, also before a long walk.
  TellDrawn(true);
}

void Window(int left, int top, int right, int bottom) {
  BringCellsUpToDate();
  if (left < 1 || left > right || right > CurrentWidth) return;
  if (top < 1 || top > bottom || bottom > ScreenHeight) return;
  WindMin = {left, top};
  WindMax = {right, bottom};
  Cursor = WindMin;
  TellDrawn();
}

void TextColor(uint8_t colour) {
  TextAttr = static_cast<uint8_t>((TextAttr & 0x70) | (colour & 0x0F));
  if (colour > 15) TextAttr = static_cast<uint8_t>(TextAttr | Blink);
}

void GoToXY(int x, int y) {
  NeedWholeScreen(false);
  const int ax = WindMin.X + x - 1;
  const int ay = WindMin.Y + y - 1;
  if (x < 1 || y < 1 || ax > WindMax.X || ay > WindMax.Y) return;
  Cursor = {ax, ay};
  TellDrawn();
}

void ScrollWindowUp() {
  if (!DeferScroll(WindowRows(), TextAttr)) {
    BringCellsUpToDate();
    ScrollWindowUpNow(TextAttr);
  }
  if (Observer.WindowScrolled != nullptr) Observer.WindowScrolled(WindMin, WindMax, TextAttr);
}

void Beep() {
  if (Observer.Beep != nullptr) Observer.Beep();
}
