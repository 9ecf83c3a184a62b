#include "screen/writer.h"

#include "screen/model.h"

namespace {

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

}  // namespace

void WriteChar(const DisplayChar& c) {
  if (c.Control) {
    Control(c.Code);
    return;
  }
  DisplayChar shown = c;
  if (shown.Width == 2 && WindMin.X == WindMax.X) shown = {U'\uFFFD', 1, false};
  // A wide character that does not fit the rest of the row starts the next.
  if (shown.Width == 2 && Cursor.X == WindMax.X) NextLine();
  PutCell(Cursor.X, Cursor.Y, shown.Code, TextAttr, shown.Width);
  Cursor.X += shown.Width;
  if (Cursor.X > WindMax.X) NextLine();
}

void WriteText(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) WriteChar(NextDisplayChar(text, pos, true));
}

void WriteLineEnd() {
  WriteChar({U'\r', 1, true});
  WriteChar({U'\n', 1, true});
}
