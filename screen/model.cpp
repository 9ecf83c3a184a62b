// SPDX-License-Identifier: MIT
#include "screen/model.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <string>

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

// The grid's cells, and where each row of the screen has them: a scroll
// turns the window's rows round instead of moving their cells.
std::vector<Cell> cells;
std::vector<Cell*> rows;
bool whole_screen_told = false;

// The runs of marks that cells have, each once: a cell's Marks is its run's
// index plus one. A name's marks make a few runs, which last the run of the
// program; once 65,535 are there, further marks are not drawn. A deque, so
// that a run stays where it is as others are added.
std::deque<std::u32string> mark_runs;
std::map<std::u32string, uint16_t> mark_run_numbers;

constexpr Cell kOutside = {U' ', LightGray, 1, 0};

bool InGrid(int x, int y) { return x >= 1 && x <= CurrentWidth && y >= 1 && y <= ScreenHeight; }

Cell& At(int x, int y) { return rows[static_cast<size_t>(y - 1)][x - 1]; }

void BlankCell(int x, int y) {
  if (!InGrid(x, y)) return;
  Cell& cell = At(x, y);
  cell.Ch = U' ';
  cell.Width = 1;
  cell.Marks = 0;
}

// Blanks the other half of a wide character that a write at (x, y) cuts.
void CutWide(int x, int y) {
  const Cell& cell = At(x, y);
  if (cell.Width == 0) BlankCell(x - 1, y);
  if (cell.Width == 2) BlankCell(x + 1, y);
}

void TellDrawn(bool atOnce = false) {
  if (Observer.Drawn != nullptr) Observer.Drawn(atOnce);
}

void NeedWholeScreen(bool wholeScreenClear) {
  if (whole_screen_told) return;
  whole_screen_told = true;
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
  // Copied whole, so that the fill is a run of equal words.
  const Cell blank = {U' ', attr, 1, 0};
  uint64_t word = 0;
  static_assert(sizeof blank == sizeof word, "a cell fills one word");
  std::memcpy(&word, &blank, sizeof word);
  Cell* const cells_at = &At(WindMin.X, y);
  for (int i = 0; i <= WindMax.X - WindMin.X; ++i) std::memcpy(cells_at + i, &word, sizeof word);
}

// A fast list writes each line at the start of the window's last row and
// scrolls the window at once; of a burst of lines only those still in the
// window when the model is next looked at need cells. So such a line is
// kept as text, with the scroll after it, until the cells are looked at or
// changed otherwise; then the lines are put in as they would have been one
// by one, those that scrolled away in between skipped.
constexpr size_t kMostDeferredText = 128;

// One line written at the last row's start, and the blank row the scroll
// after it left there.
struct DeferredLine {
  char Text[kMostDeferredText];
  size_t Length;
  uint8_t TextAttr;
  uint8_t FillAttr;
};

// The scrolls since the cells were last brought up to date, the last of
// them (as many as the window has rows) in a ring.
std::vector<DeferredLine> deferred;
size_t deferred_count = 0;
// Text at the last row's start that no scroll has followed yet.
bool bottom_pending = false;
DeferredLine bottom_text = {};

size_t WindowRows() { return static_cast<size_t>(WindMax.Y - WindMin.Y + 1); }

bool keep_lines = true;

// True while lines at the window's last row can be kept as text: a window
// of two rows or more (Window and InitModel keep it inside the grid).
bool CanDefer() { return keep_lines && WindMin.Y < WindMax.Y; }

void PutNarrowCellsNow(int x, int y, const char* chars, size_t count, uint8_t attr);
void ScrollWindowUpNow(uint8_t fillAttr);

// Puts the kept lines in, as they would have been one by one. When more
// scrolled than the window has rows, only the last of them are put in, as
// many as it has rows: the first of those scrolls out again by the end, as
// everything before it, and the scrolls' blanking of wide characters cut at
// the window's edges, which does not depend on what moved, is done by
// those.
void BringCellsUpToDate() {
  if (deferred_count == 0 && !bottom_pending) return;
  const size_t count = deferred_count;
  deferred_count = 0;
  const size_t slots = deferred.size();
  const size_t first = count > slots ? count - slots : 0;
  for (size_t i = first; i < count; ++i) {
    const DeferredLine& line = deferred[i % slots];
    if (line.Length > 0)
      PutNarrowCellsNow(WindMin.X, WindMax.Y, line.Text, line.Length, line.TextAttr);
    ScrollWindowUpNow(line.FillAttr);
  }
  if (bottom_pending) {
    bottom_pending = false;
    PutNarrowCellsNow(WindMin.X, WindMax.Y, bottom_text.Text, bottom_text.Length,
                      bottom_text.TextAttr);
  }
}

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
  deferred_count = 0;
  bottom_pending = false;
  CurrentWidth = width;
  ScreenHeight = height;
  mark_runs.clear();
  mark_run_numbers.clear();
  cells.assign(static_cast<size_t>(width) * static_cast<size_t>(height), Cell{U' ', attr, 1, 0});
  rows.resize(static_cast<size_t>(height));
  for (size_t y = 0; y < rows.size(); ++y) rows[y] = cells.data() + y * static_cast<size_t>(width);
  WindMin = {1, 1};
  WindMax = {width, height};
  TextAttr = attr;
  Cursor = {1, 1};
  whole_screen_told = false;
}

void KeepScrolledLines(bool keep) {
  BringCellsUpToDate();
  keep_lines = keep;
}

const Cell& CellAt(int x, int y) {
  BringCellsUpToDate();
  return InGrid(x, y) ? At(x, y) : kOutside;
}

const Cell* const* GridRows() {
  BringCellsUpToDate();
  return rows.data();
}

void PutCell(int x, int y, char32_t ch, uint8_t attr, uint8_t width) {
  BringCellsUpToDate();
  if (!InGrid(x, y)) return;
  if (width == 2 && !InGrid(x + 1, y)) return;
  CutWide(x, y);
  At(x, y) = Cell{ch, attr, width, 0};
  if (width == 2) {
    CutWide(x + 1, y);
    At(x + 1, y) = Cell{U' ', attr, 0, 0};
  }
}

std::u32string_view MarksOf(const Cell& cell) {
  if (cell.Marks == 0 || cell.Marks > mark_runs.size()) return {};
  return mark_runs[cell.Marks - 1u];
}

void AddMark(int x, int y, char32_t mark) {
  BringCellsUpToDate();
  if (!InGrid(x, y) || At(x, y).Width == 0) return;
  Cell& cell = At(x, y);
  std::u32string run(MarksOf(cell));
  run.push_back(mark);
  const auto found = mark_run_numbers.find(run);
  if (found != mark_run_numbers.end()) {
    cell.Marks = found->second;
    return;
  }
  if (mark_runs.size() >= UINT16_MAX) return;
  mark_runs.push_back(run);
  const auto number = static_cast<uint16_t>(mark_runs.size());
  mark_run_numbers.emplace(std::move(run), number);
  cell.Marks = number;
}

void PutNarrowCells(int x, int y, const char* chars, size_t count, uint8_t attr) {
  if (x == WindMin.X && y == WindMax.Y && !bottom_pending && count > 0 &&
      count <= kMostDeferredText && static_cast<int64_t>(count) < WindMax.X - WindMin.X + 1 &&
      CanDefer()) {
    std::memcpy(bottom_text.Text, chars, count);
    bottom_text.Length = count;
    bottom_text.TextAttr = attr;
    bottom_pending = true;
    return;
  }
  BringCellsUpToDate();
  PutNarrowCellsNow(x, y, chars, count, attr);
}

namespace {

void PutNarrowCellsNow(int x, int y, const char* chars, size_t count, uint8_t attr) {
  if (y < 1 || y > ScreenHeight) return;
  // The characters that land inside the grid.
  const int64_t first = std::max<int64_t>(x, 1);
  const int64_t last =
      std::min<int64_t>(int64_t{x} + static_cast<int64_t>(count) - 1, CurrentWidth);
  if (first > last) return;
  Cell* const row = &At(1, y);
  const char* const from = chars + (first - x);
  const size_t length = static_cast<size_t>(last - first + 1);
  Cell* const cells_at = row + (first - 1);
  bool all_narrow = true;
  for (size_t i = 0; i < length; ++i) all_narrow &= cells_at[i].Width == 1;
  for (size_t i = 0; i < length; ++i) {
    // PutCell for a width of 1; over cells that are all one cell wide it
    // cuts nothing.
    if (!all_narrow) CutWide(static_cast<int>(first) + static_cast<int>(i), y);
    cells_at[i] = Cell{static_cast<unsigned char>(from[i]), attr, 1, 0};
  }
}

}  // namespace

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
  if (CanDefer()) {
    if (deferred_count == 0 && deferred.size() != WindowRows()) deferred.resize(WindowRows());
    DeferredLine& line = deferred[deferred_count % deferred.size()];
    line.Length = 0;
    if (bottom_pending) {
      bottom_pending = false;
      std::memcpy(line.Text, bottom_text.Text, bottom_text.Length);
      line.Length = bottom_text.Length;
      line.TextAttr = bottom_text.TextAttr;
    }
    line.FillAttr = TextAttr;
    ++deferred_count;
  } else {
    BringCellsUpToDate();
    ScrollWindowUpNow(TextAttr);
  }
  if (Observer.WindowScrolled != nullptr) Observer.WindowScrolled(WindMin, WindMax, TextAttr);
}

namespace {

// The scroll itself, the blank row left in fillAttr.
void ScrollWindowUpNow(uint8_t fillAttr) {
  const int width = WindMax.X - WindMin.X + 1;
  const int top = WindMin.Y;
  const int bottom = WindMax.Y;
  if (CurrentWidth - width <= width && top < bottom) {
    // Fewer cells outside the window than in it: the rows are turned round,
    // the top one becoming the bottom one, and the cells outside the window
    // put back in their rows. The bottom row's blanking looks at its edges as
    // they were before the scroll.
    const Cell first = At(WindMin.X, bottom);
    const Cell last = At(WindMax.X, bottom);
    std::rotate(rows.begin() + (top - 1), rows.begin() + top, rows.begin() + bottom);
    for (int x = 1; x <= CurrentWidth; ++x) {
      if (x == WindMin.X) x = WindMax.X + 1;
      if (x > CurrentWidth) break;
      const Cell kept = At(x, bottom);
      for (int y = bottom; y > top; --y) At(x, y) = At(x, y - 1);
      At(x, top) = kept;
    }
    for (int y = top; y < bottom; ++y) MendWindowEdges(y);
    At(WindMin.X, bottom) = first;
    At(WindMax.X, bottom) = last;
  } else {
    for (int y = top; y < bottom; ++y) {
      std::copy_n(&At(WindMin.X, y + 1), width, &At(WindMin.X, y));
      MendWindowEdges(y);
    }
  }
  FillWindowRow(bottom, fillAttr);
}

}  // namespace

void Beep() {
  if (Observer.Beep != nullptr) Observer.Beep();
}
