#include "screen/model.h"

#include <algorithm>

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

std::vector<Cell> cells;
bool whole_screen_told = false;

constexpr Cell kOutside = {U' ', LightGray, 1};

bool InGrid(int x, int y) { return x >= 1 && x <= CurrentWidth && y >= 1 && y <= ScreenHeight; }

Cell& At(int x, int y) {
  return cells[CellIndex(x, y)];
}

void BlankCell(int x, int y) {
  if (!InGrid(x, y)) return;
  Cell& cell = At(x, y);
  cell.Ch = U' ';
  cell.Width = 1;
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
  std::fill_n(&At(WindMin.X, y), WindMax.X - WindMin.X + 1, Cell{U' ', attr, 1});
}

// The header's cell count, and the byte length of its first `cells` cells.
int HeaderCells(std::string_view header, int limit, size_t& bytes) {
  int used = 0;
  size_t pos = 0;
  bytes = 0;
  while (pos < header.size()) {
    const DisplayChar c = NextDisplayChar(header, pos, false);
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
  size_t pos = 0;
  while (pos < bytes) {
    const DisplayChar c = NextDisplayChar(header, pos, false);
    PutCell(x, topRow, c.Code, hAttr, c.Width);
    x += c.Width;
  }
}

}  // namespace

void InitModel(int width, int height, uint8_t attr) {
  CurrentWidth = width;
  ScreenHeight = height;
  cells.assign(CellCount(), Cell{U' ', attr, 1});
  WindMin = {1, 1};
  WindMax = {width, height};
  TextAttr = attr;
  Cursor = {1, 1};
  whole_screen_told = false;
}

const Cell& CellAt(int x, int y) { return InGrid(x, y) ? At(x, y) : kOutside; }

void PutCell(int x, int y, char32_t ch, uint8_t attr, uint8_t width) {
  if (!InGrid(x, y)) return;
  if (width == 2 && !InGrid(x + 1, y)) return;
  CutWide(x, y);
  At(x, y) = Cell{ch, attr, width};
  if (width == 2) {
    CutWide(x + 1, y);
    At(x + 1, y) = Cell{U' ', attr, 0};
  }
}

void ClrScr() {
  NeedWholeScreen(WindowIsWholeScreen());
  for (int y = WindMin.Y; y <= WindMax.Y; ++y) FillWindowRow(y, TextAttr);
  Cursor = WindMin;
  TellDrawn();
}

void FrameWindow(int leftCol, int topRow, int rightCol, int botRow, uint8_t fAttr, uint8_t hAttr,
                 std::string_view header) {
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
  const int width = WindMax.X - WindMin.X + 1;
  for (int y = WindMin.Y; y < WindMax.Y; ++y) {
    std::copy_n(&At(WindMin.X, y + 1), width, &At(WindMin.X, y));
    MendWindowEdges(y);
  }
  FillWindowRow(WindMax.Y, TextAttr);
  if (Observer.WindowScrolled != nullptr) Observer.WindowScrolled(WindMin, WindMax, TextAttr);
}

void Beep() {
  if (Observer.Beep != nullptr) Observer.Beep();
}
