// SPDX-License-Identifier: MIT
// The screen model without any terminal: frames, windows, colours, the
// cursor and the writer's wrap, scroll and control characters.
#include "screen/model.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "screen/glyph.h"
#include "screen/screen.h"
#include "screen/writer.h"

namespace {

// Appends a cell's character and its marks, none for a wide one's right half.
void AppendCell(std::string& text, const Cell& cell) {
  if (cell.Width == 0) return;
  AppendUtf8(text, cell.Ch);
  for (const char32_t mark : MarksOf(cell)) AppendUtf8(text, mark);
}

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGlyphs();
    ResetScreen();
  }

  // The characters of row y from column a to b, each with its marks, as
  // UTF-8.
  static std::string Row(int y, int a = 1, int b = 80) {
    std::string text;
    for (int x = a; x <= b; ++x) AppendCell(text, CellAt(x, y));
    return text;
  }

  static std::string Trimmed(int y, int a = 1, int b = 80) {
    std::string text = Row(y, a, b);
    return text.erase(text.find_last_not_of(' ') + 1);
  }
};

TEST_F(ModelTest, FrameHeadersAreCentred) {
  const std::string banner(52, 'B');
  FrameWindow(1, 1, 80, 9, 3, 3, banner);
  const std::string header18 = " \"MTrk searching\" ";
  FrameWindow(1, 10, 80, 24, 2, 2, header18);
  EXPECT_EQ(CellAt(14, 1).Ch, FrameChars.Horiz);
  EXPECT_EQ(Row(1, 15, 66), banner);
  EXPECT_EQ(CellAt(67, 1).Ch, FrameChars.Horiz);
  EXPECT_EQ(CellAt(31, 10).Ch, FrameChars.Horiz);
  EXPECT_EQ(Row(10, 32, 49), header18);
  EXPECT_EQ(CellAt(50, 10).Ch, FrameChars.Horiz);
  EXPECT_EQ(
      Row(9), "╚" + [] {
        std::string s;
        for (int i = 0; i < 78; ++i) s += "═";
        return s;
      }() + "╝");
  EXPECT_EQ(Row(5, 1, 1), "║");
  EXPECT_EQ(Row(5, 80, 80), "║");
  EXPECT_EQ(CellAt(80, 5).Attr, 3);
  EXPECT_EQ(CellAt(40, 10).Attr, 2);
  // Drawing changes neither window, cursor nor attribute.
  EXPECT_EQ(WindMax.X, 80);
  EXPECT_EQ(Cursor.X, 1);
  EXPECT_EQ(TextAttr, LightGray);
}

TEST_F(ModelTest, FramesAreCutToTheGridAndHeadersToTheFrame) {
  FrameWindow(70, 20, 95, 30, 5, 5, "");
  EXPECT_EQ(Row(20, 70, 70), "╔");
  EXPECT_EQ(Row(25, 70, 70), "║");
  FrameWindow(1, 1, 10, 3, 4, 6, "a header far too long");
  EXPECT_EQ(Row(1, 1, 10), "╔a header╗");
  EXPECT_EQ(CellAt(2, 1).Attr, 6);
  EXPECT_EQ(CellAt(1, 1).Attr, 4);
}

TEST_F(ModelTest, ALineAsWideAsTheWindowThenALineEndLeavesAnEmptyLine) {
  Window(2, 2, 79, 8);
  WriteText(std::string(78, 'x'));
  EXPECT_EQ(Cursor.X, 2);
  EXPECT_EQ(Cursor.Y, 3);
  WriteLineEnd();
  WriteText("next");
  EXPECT_EQ(Row(2, 2, 79), std::string(78, 'x'));
  EXPECT_EQ(Trimmed(3), "");
  EXPECT_EQ(Trimmed(4, 2, 79), "next");
}

TEST_F(ModelTest, ALineEndOnTheBottomRowScrollsOnlyTheWindow) {
  int scrolls = 0;
  static int* counter = nullptr;
  counter = &scrolls;
  Observer.WindowScrolled = [](ScreenPoint, ScreenPoint, uint8_t) { ++*counter; };
  FrameWindow(1, 10, 80, 24, 2, 2, "H");
  Window(2, 11, 79, 23);
  TextColor(Cyan);
  for (int i = 1; i <= 14; ++i) {
    WriteText("line " + std::to_string(i));
    WriteLineEnd();
  }
  EXPECT_EQ(scrolls, 2);
  EXPECT_EQ(Trimmed(11, 2, 79), "line 3");
  EXPECT_EQ(Trimmed(22, 2, 79), "line 14");
  EXPECT_EQ(Trimmed(23, 2, 79), "");
  EXPECT_EQ(CellAt(40, 23).Attr, Cyan);
  EXPECT_EQ(Cursor.Y, 23);
  EXPECT_EQ(Row(11, 1, 1), "║");
  EXPECT_EQ(Row(10, 40, 40), "H");
  EXPECT_EQ(Trimmed(25), "");
}

TEST_F(ModelTest, InvalidWindowAndGoToXYAreIgnored) {
  Window(2, 2, 79, 8);
  GoToXY(3, 4);
  const ScreenPoint at = Cursor;
  EXPECT_EQ(at.X, 4);
  EXPECT_EQ(at.Y, 5);
  for (auto [l, t, r, b] : {std::tuple{0, 1, 10, 10},
                            {5, 1, 4, 10},
                            {1, 1, 81, 10},
                            {1, 0, 10, 10},
                            {1, 9, 10, 8},
                            {1, 1, 10, 26}}) {
    Window(l, t, r, b);
    EXPECT_EQ(WindMin.X, 2);
    EXPECT_EQ(WindMax.Y, 8);
  }
  for (auto [x, y] : {std::pair{0, 1}, {1, 0}, {79, 1}, {1, 8}}) {
    GoToXY(x, y);
    EXPECT_EQ(Cursor.X, at.X);
    EXPECT_EQ(Cursor.Y, at.Y);
  }
  GoToXY(78, 7);
  EXPECT_EQ(Cursor.X, 79);
  EXPECT_EQ(Cursor.Y, 8);
}

TEST_F(ModelTest, TextColorKeepsTheBackgroundAndSetsBlinkAbove15) {
  TextAttr = 0x17;  // light grey on blue
  TextColor(Yellow);
  EXPECT_EQ(TextAttr, 0x1E);
  TextColor(LightBlue + Blink);
  EXPECT_EQ(TextAttr, 0x99);
  TextColor(Red + Blink);
  EXPECT_EQ(TextAttr, 0x94);
  TextColor(LightGray);
  EXPECT_EQ(TextAttr, 0x17);
}

TEST_F(ModelTest, ControlCharactersOfTheWriter) {
  Window(11, 5, 30, 10);
  WriteText("ab\bX");
  EXPECT_EQ(Trimmed(5, 11, 30), "aX");
  WriteText("\r\b\bY");
  EXPECT_EQ(Trimmed(5, 11, 30), "YX");
  // LF keeps the column.
  WriteText("\nZ");
  EXPECT_EQ(Row(6, 11, 13), " Z ");
  int beeps = 0;
  static int* beep_counter = nullptr;
  beep_counter = &beeps;
  Observer.Beep = [] { ++*beep_counter; };
  WriteText("\a");
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(Cursor.X, 13);
}

TEST_F(ModelTest, OtherControlsAndBadBytesAreGlyphs) {
  WriteText(std::string("\x1b[31m\x01\x7f\xe9\xc2\x85\t", 11));
  EXPECT_EQ(Trimmed(1), "←[31m☺⌂Θà○");
  // C1 controls written as UTF-8 show the glyph of the same byte value.
  EXPECT_EQ(CellAt(9, 1).Ch, Cp437Glyph(0x85));
  // Glyphs also in frame headers.
  FrameWindow(1, 3, 20, 5, 3, 3, "\x1b\x07");
  EXPECT_EQ(Row(3, 10, 11), "←•");
}

TEST_F(ModelTest, WideCharactersTakeTwoCells) {
  Window(1, 1, 10, 3);
  WriteText("漢字ab");
  EXPECT_EQ(CellAt(1, 1).Width, 2);
  EXPECT_EQ(CellAt(2, 1).Width, 0);
  EXPECT_EQ(Cursor.X, 7);
  // A wide character that does not fit the row starts the next one.
  WriteText("cde漢");
  EXPECT_EQ(Cursor.X, 3);
  EXPECT_EQ(Cursor.Y, 2);
  EXPECT_EQ(Trimmed(1, 1, 10), "漢字abcde");
  EXPECT_EQ(Row(2, 1, 2), "漢");
  // Writing over half of a wide character leaves no half behind.
  GoToXY(2, 1);
  WriteText("x");
  EXPECT_EQ(Row(1, 1, 4), " x字");
}

TEST_F(ModelTest, AMarkIsDrawnWithTheCharacterWrittenBeforeIt) {
  struct Case {
    const char* what;
    std::vector<std::string> writes;  // WriteText, or WriteOutsideText after a "|"
    std::vector<std::string> rows;    // the window's rows, trimmed
    ScreenPoint cursor;
  };
  const Case cases[] = {
      {"in its character's cell", {"cafe\u0301!"}, {"cafe\u0301!"}, {6, 1}},
      {"two marks and a joiner", {"a\u0323\u0302\u200Cb"}, {"a\u0323\u0302\u200Cb"}, {3, 1}},
      {"on a wide character", {"漢\u0301x"}, {"漢\u0301x"}, {4, 1}},
      // The wrap after the last column does not part them.
      {"after the row's last column", {"abcdefghie", "\u0301x"}, {"abcdefghie\u0301", "x"}, {2, 2}},
      {"on the row that scrolled up",
       {"\r\n\n\n", "abcdefghie", "\u0301"},
       {"", "", "abcdefghie\u0301", ""},
       {1, 4}},
      // Nothing before it on its row: a stand-in of its own.
      {"at a row's start", {"ab\r\n", "\u0301c"}, {"ab", "\uFFFDc"}, {3, 2}},
      {"at a row's start, outside text",
       {"ab\r\n", "|\u0301\u0302c"},
       {"ab", "\uFFFD\uFFFDc"},
       {4, 2}},
      {"after a cursor move", {"ab", "\b", "\u0301"}, {"a\uFFFD"}, {3, 1}},
      {"after a control that left the cursor",
       {"abcdefghij", "\r\u0301"},
       {"abcdefghij", "\uFFFD"},
       {2, 2}},
      // A name's first mark goes onto the label's blank, as a terminal draws it.
      {"an outside text after a label", {"file: ", "|\u0301x"}, {"file: \u0301x"}, {8, 1}},
  };
  for (const Case& c : cases) {
    ResetScreen();
    Window(3, 2, 12, 5);
    for (const std::string& write : c.writes) {
      if (!write.empty() && write[0] == '|') {
        WriteOutsideText(write.substr(1));
      } else {
        WriteText(write);
      }
    }
    for (size_t i = 0; i < 4; ++i) {
      const std::string want = i < c.rows.size() ? c.rows[i] : "";
      EXPECT_EQ(Trimmed(static_cast<int>(i) + 2, 3, 12), want) << c.what << ", row " << i + 1;
    }
    EXPECT_EQ(Cursor.X - 2, c.cursor.X) << c.what;
    EXPECT_EQ(Cursor.Y - 1, c.cursor.Y) << c.what;
    // The frame's edge beside the window stays as it was.
    EXPECT_EQ(Trimmed(2, 13, 80), "") << c.what;
  }
}

TEST_F(ModelTest, OutsideTextShowsEveryControlAsItsGlyph) {
  static int beeps = 0;
  Observer.Beep = [] { ++beeps; };
  Window(2, 2, 79, 8);
  WriteText(" Checking file : ");
  WriteOutsideText("evil.mid\b\b\b\b\b\b\b\bnice.mid\a\r\n\x1b[2J");
  EXPECT_EQ(Trimmed(2, 2, 79), " Checking file : evil.mid◘◘◘◘◘◘◘◘nice.mid•♪◙←[2J");
  EXPECT_EQ(beeps, 0);
  EXPECT_EQ(Cursor.Y, 2);
  // The program's own text still acts on its controls.
  WriteText("\r\n");
  EXPECT_EQ(Cursor.X, 2);
  EXPECT_EQ(Cursor.Y, 3);
}

// The text of the top pane's rows 2 and 3 from column 2 on, trimmed.
std::string TwoRows() {
  std::string text;
  for (int y = 2; y <= 3; ++y) {
    for (int x = 2; x <= 79; ++x) AppendCell(text, CellAt(x, y));
  }
  return text.erase(text.find_last_not_of(' ') + 1);
}

std::string Repeat(const std::string& piece, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += piece;
  return text;
}

TEST_F(ModelTest, AnOutsideTextLongerThanTwoRowsKeepsItsStartAndEnd) {
  std::string digits;
  for (int i = 0; i < 500; ++i) digits += static_cast<char>('0' + i % 10);
  const std::string wide = "ab" + Repeat("漢", 150) + "z";
  struct Case {
    const char* what;
    std::string label;
    std::string text;
    std::string shown;  // the label and the text as the two rows hold them
  };
  const Case cases[] = {
      {"ends within the second row", " Checking file : ", std::string(138, 'n'),
       " Checking file : " + std::string(138, 'n')},
      // A text that fills both rows would leave its line end an empty row.
      {"fills both rows", " Checking file : ", std::string(138, 'n') + "X",
       " Checking file : " + std::string(68, 'n') + "…" + std::string(68, 'n') + "X"},
      {"500 characters after the longer label", " CAN'T OPEN FILE: ", digits,
       " CAN'T OPEN FILE: " + digits.substr(0, 68) + "…" + digits.substr(500 - 68)},
      // Wide characters take two cells; one that does not fit the end of the
      // first row starts the second, leaving a cell there unused.
      {"wide characters", " Checking file : ", wide,
       " Checking file : ab" + Repeat("漢", 29) + " " + Repeat("漢", 4) + "…" + Repeat("漢", 33) +
           "z"},
      // Neither cut parts a character from its marks: the start keeps them,
      // the end starts at a character.
      {"marks at both cuts", " Checking file : ", Repeat("e\u0301", 150),
       " Checking file : " + Repeat("e\u0301", 68) + "…" + Repeat("e\u0301", 69)},
      // A mark first at a row's start is a stand-in, and takes its cell.
      {"a mark first at a row's start", "", "\u0301" + std::string(155, 'n'),
       "\uFFFD" + std::string(76, 'n') + "…" + std::string(77, 'n')},
      {"wide characters with marks",
       " Checking file : ", "ab" + Repeat("漢\u0301", 75) + Repeat("漢\u0302\u0303", 75) + "z",
       " Checking file : ab" + Repeat("漢\u0301", 29) + " " + Repeat("漢\u0301", 4) + "…" +
           Repeat("漢\u0302\u0303", 33) + "z"},
  };
  for (const Case& c : cases) {
    InitModel(80, 25, LightGray);
    Window(2, 2, 79, 8);
    WriteText(c.label);
    WriteOutsideText(c.text);
    EXPECT_EQ(TwoRows(), c.shown) << c.what;
    // The line end after it starts the third row.
    EXPECT_EQ(Cursor.Y, 3) << c.what;
  }
}

TEST_F(ModelTest, ClrScrFillsTheWindowInTextAttr) {
  WriteText("outside");
  Window(3, 3, 6, 4);
  TextAttr = 0x2E;
  WriteText("abcdefgh");
  ClrScr();
  EXPECT_EQ(Trimmed(3, 3, 6), "");
  EXPECT_EQ(CellAt(4, 4).Attr, 0x2E);
  EXPECT_EQ(Cursor.X, 3);
  EXPECT_EQ(Cursor.Y, 3);
  EXPECT_EQ(Trimmed(1), "outside");
}

// Every cell of the grid: character, attribute and width.
std::vector<Cell> Grid() {
  std::vector<Cell> grid;
  for (int y = 1; y <= ScreenHeight; ++y) {
    for (int x = 1; x <= CurrentWidth; ++x) grid.push_back(CellAt(x, y));
  }
  return grid;
}

bool SameCells(const std::vector<Cell>& a, const std::vector<Cell>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].Ch != b[i].Ch || a[i].Attr != b[i].Attr || a[i].Width != b[i].Width) return false;
    if (MarksOf(a[i]) != MarksOf(b[i])) return false;
  }
  return true;
}

TEST(Glyphs, APrintableRunEndsAtTheFirstOtherByte) {
  // Every byte value at every place of texts of every length up to more
  // than four groups of sixteen (those tested in one branch and longer),
  // looked at from the start and from within a group.
  for (size_t size = 0; size <= 70; ++size) {
    for (int byte = 0; byte < 256; ++byte) {
      const bool printable = byte >= 0x20 && byte < 0x7F;
      for (size_t at = 0; at < size; ++at) {
        std::string text(size, '~');
        text[at] = static_cast<char>(byte);
        for (size_t from : {size_t{0}, size_t{3}}) {
          if (from > size) continue;
          const size_t end = printable || at < from ? size : at;
          ASSERT_EQ(PrintableAsciiEnd(text, from), end)
              << byte << " at " << at << " of " << size << " from " << from;
        }
      }
    }
  }
  EXPECT_EQ(PrintableAsciiEnd(" !}~", 0), 4u);
}

TEST(Glyphs, MarksAndJoinersTakeNoCellAndHiddenFormatCharactersAreStandIns) {
  InitGlyphs();
  struct Case {
    const char* what;
    const char* text;
    char32_t code;  // as shown
    int width;
  };
  const Case cases[] = {
      // Drawn with the character before them.
      {"combining acute accent", "\u0301", U'\u0301', 0},
      {"enclosing circle", "\u20DD", U'\u20DD', 0},
      {"variation selector", "\uFE0F", U'\uFE0F', 0},
      {"Hangul vowel of a syllable", "\u1161", U'\u1161', 0},
      {"zero width non-joiner", "\u200C", U'\u200C', 0},
      {"zero width joiner", "\u200D", U'\u200D', 0},
      // A cell of their own, as any character.
      {"spacing vowel sign", "\u093E", U'\u093E', 1},
      {"Arabic number sign, a visible format character", "\u0600", U'\u0600', 1},
      // Able to reorder or hide the text: stand-ins.
      {"right-to-left mark", "\u200F", kStandIn, 1},
      {"right-to-left override", "\u202E", kStandIn, 1},
      {"pop directional isolate", "\u2069", kStandIn, 1},
      {"Arabic letter mark", "\u061C", kStandIn, 1},
      {"byte order mark", "\uFEFF", kStandIn, 1},
      {"zero width space", "\u200B", kStandIn, 1},
      {"word joiner", "\u2060", kStandIn, 1},
      {"tag letter", "\U000E0041", kStandIn, 1},
      {"unassigned", "\u0378", kStandIn, 1},
  };
  for (const Case& c : cases) {
    size_t pos = 0;
    const DisplayChar shown = NextDisplayChar(c.text, pos, false);
    EXPECT_EQ(static_cast<uint32_t>(shown.Code), static_cast<uint32_t>(c.code)) << c.what;
    EXPECT_EQ(shown.Width, c.width) << c.what;
    EXPECT_EQ(pos, std::string_view(c.text).size()) << c.what;
  }
}

TEST_F(ModelTest, TextWrittenAtOnceLeavesTheCellsOfItsCharactersWrittenOneByOne) {
  // Runs of ASCII meet wide characters, controls, stray bytes and the
  // window's edges, over wide characters already there (some cut by the
  // window) and with the window scrolling.
  const char* pieces[] = {
      "abc",  "  Trk  1 length:        0", "漢",  "é",    "\r",      "\n",    "\b", "x", "\xff",
      "\x01", "0123456789abcdefghij",      "字z", "\x7f", "e\u0301", "\u0302"};
  const struct {
    int left, top, right, bottom;
  } windows[] = {{2, 11, 79, 23}, {1, 1, 80, 25}, {5, 3, 12, 6}, {40, 20, 40, 22}, {1, 24, 80, 25}};
  std::mt19937 random(7);
  for (const auto& w : windows) {
    for (int round = 0; round < 20; ++round) {
      std::string text;
      for (int i = 0; i < 40; ++i) text += pieces[random() % std::size(pieces)];
      const int startX =
          1 + static_cast<int>(random() % static_cast<unsigned>(w.right - w.left + 1));
      auto prepare = [&] {
        ResetScreen();
        // Wide characters across the screen, and so across the window's edges.
        for (int y = 1; y <= 25; ++y) {
          Window(1, y, 80, y);
          WriteText(std::string(static_cast<size_t>(y % 2), ' ') +
                    "字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢");
        }
        Window(w.left, w.top, w.right, w.bottom);
        TextColor(static_cast<uint8_t>(1 + round % 15));
        GoToXY(startX, 1);
      };
      prepare();
      WriteText(text);
      const std::vector<Cell> atOnce = Grid();
      const ScreenPoint cursor = Cursor;
      prepare();
      for (size_t pos = 0; pos < text.size();) WriteChar(NextDisplayChar(text, pos, true));
      EXPECT_TRUE(SameCells(atOnce, Grid())) << text;
      EXPECT_EQ(cursor.X, Cursor.X) << text;
      EXPECT_EQ(cursor.Y, Cursor.Y) << text;
    }
  }
}

TEST_F(ModelTest, AScrollKeepsTheCellsOutsideTheWindowInTheirRows) {
  // Windows with fewer cells outside them than in them, and with more; every
  // cell shows its own place.
  const struct {
    int left, top, right, bottom;
  } windows[] = {{2, 11, 79, 23}, {1, 5, 80, 9}, {30, 4, 40, 8}, {1, 25, 80, 25}, {3, 2, 78, 3}};
  const auto mark = [](int x, int y) { return static_cast<char32_t>(0x4E00 + y * 100 + x); };
  for (const auto& w : windows) {
    ResetScreen();
    for (int y = 1; y <= 25; ++y) {
      for (int x = 1; x <= 80; ++x) PutCell(x, y, mark(x, y), static_cast<uint8_t>(y), 1);
    }
    Window(w.left, w.top, w.right, w.bottom);
    TextColor(Cyan);
    for (int scrolls = 1; scrolls <= 3; ++scrolls) {
      ScrollWindowUp();
      for (int y = 1; y <= 25; ++y) {
        for (int x = 1; x <= 80; ++x) {
          const bool inside = x >= w.left && x <= w.right && y >= w.top && y <= w.bottom;
          const Cell& cell = CellAt(x, y);
          if (!inside) {
            EXPECT_EQ(cell.Ch, mark(x, y)) << x << "," << y;
            EXPECT_EQ(cell.Attr, y) << x << "," << y;
          } else if (y + scrolls <= w.bottom) {
            EXPECT_EQ(cell.Ch, mark(x, y + scrolls)) << x << "," << y;
            EXPECT_EQ(cell.Attr, y + scrolls) << x << "," << y;
          } else {
            EXPECT_EQ(cell.Ch, U' ') << x << "," << y;
            EXPECT_EQ(cell.Attr, (LightGray & 0x70) | Cyan) << x << "," << y;
          }
        }
      }
    }
  }
}

TEST_F(ModelTest, AScrollBlanksTheWideCharactersItCutsAtTheWindowsEdges) {
  // Two wide characters across the edges of the track pane's window, on its
  // bottom row only: the scroll moves their inner halves up a row, where
  // they become blanks, and the blanking of the bottom row blanks their
  // outer halves.
  Window(2, 11, 79, 23);
  PutCell(1, 23, U'漢', LightGray, 2);
  PutCell(79, 23, U'字', LightGray, 2);
  PutCell(1, 22, U'a', LightGray, 1);
  PutCell(80, 22, U'b', LightGray, 1);
  ScrollWindowUp();
  EXPECT_EQ(Row(22, 1, 2), "a ");
  EXPECT_EQ(Row(22, 79, 80), " b");
  EXPECT_EQ(CellAt(2, 22).Width, 1);
  EXPECT_EQ(CellAt(79, 22).Width, 1);
  EXPECT_EQ(Row(23, 1, 1), " ");
  EXPECT_EQ(CellAt(1, 23).Width, 1);
  EXPECT_EQ(Row(23, 80, 80), " ");
  EXPECT_EQ(CellAt(80, 23).Width, 1);
}

}  // namespace

// A fast list's lines scrolled away before the model is looked at are
// skipped; what the model shows at every moment a user can see it (an
// update, Ctrl-C's "^C", a stop or a resize, each of which reads the cells,
// or a write elsewhere) must be the cells of the lines drawn one by one.
// Two runs of the same lines, one with every line put in cells at once, are
// held against each other at each such moment: over a window whose
// edges cut wide characters, in lines of changing colours, with empty
// lines, and with more lines than the window holds and fewer.
TEST_F(ModelTest, LinesScrolledAwayBetweenLooksLeaveTheCellsOfLinesDrawnOneByOne) {
  struct Moment {
    const char* What;
    int Lines;      // lines of the list before the moment
    bool Caret;     // "^C" and a line end written at the moment
    bool WideLine;  // a line with a wide character then (no longer a fast line)
  };
  const Moment moments[] = {
      {"an update after no line", 0, false, false}, {"an update after one", 1, false, false},
      {"an update after 12", 12, false, false},     {"an update after 13", 13, false, false},
      {"an update after 14", 14, false, false},     {"an update after 27", 27, false, false},
      {"an update after 1000", 1000, false, false}, {"Ctrl-C after 5", 5, true, false},
      {"Ctrl-C after 40", 40, true, false},         {"a wide line after 30", 30, false, true},
  };
  // The screen as the run leaves it, every cell.
  using Cells = std::vector<Cell>;
  const auto snapshot = [] {
    Cells all;
    for (int y = 1; y <= ScreenHeight; ++y) {
      for (int x = 1; x <= CurrentWidth; ++x) all.push_back(CellAt(x, y));
    }
    return all;
  };
  const auto run = [&](const Moment& m, bool oneByOne) {
    ResetScreen();
    KeepScrolledLines(!oneByOne);
    FrameWindow(1, 10, 80, 24, 2, 2, " \"MTrk searching\" ");
    // Wide characters across the window's edges and inside it, as a name
    // in the pane before the list would leave them.
    PutCell(1, 14, U'\u4E2D', 5, 2);
    PutCell(79, 16, U'\u4E2D', 6, 2);
    PutCell(40, 20, U'\u4E2D', 7, 2);
    Window(2, 11, 79, 23);
    GoToXY(1, 13);
    for (int i = 0; i < m.Lines; ++i) {
      TextColor(static_cast<uint8_t>(i % 3 == 0 ? Cyan : i % 3 == 1 ? Yellow : LightRed));
      std::string line = i % 7 == 6   ? ""
                         : i % 7 == 5 ? "x"
                                      : "  Trk " + std::to_string(i) +
                                            std::string(static_cast<size_t>(i % 50), '.');
      WriteText(line);
      WriteLineEnd();
    }
    if (m.Caret) {
      WriteText("^C");
      WriteLineEnd();
    }
    if (m.WideLine) {
      WriteText("\u4E2D!");
      WriteLineEnd();
    }
    const Cells cells = snapshot();
    KeepScrolledLines(true);
    return cells;
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.What);
    const Cells one_by_one = run(m, true);
    const Cells at_once = run(m, false);
    ASSERT_EQ(one_by_one.size(), at_once.size());
    for (size_t i = 0; i < at_once.size(); ++i) {
      const int x = static_cast<int>(i) % CurrentWidth + 1;
      const int y = static_cast<int>(i) / CurrentWidth + 1;
      ASSERT_EQ(one_by_one[i].Ch, at_once[i].Ch) << "at " << x << "," << y;
      ASSERT_EQ(one_by_one[i].Attr, at_once[i].Attr) << "at " << x << "," << y;
      ASSERT_EQ(one_by_one[i].Width, at_once[i].Width) << "at " << x << "," << y;
    }
  }
}
