// SPDX-License-Identifier: MIT
// What the renderer sends for a few updates of the checker's kind of screen,
// on terminals given by literal capability sets, byte for byte, and the
// screen those bytes leave on a small emulator of the same sequences, held
// against the model. The bytes pin each choice of the cost model: an erase
// instead of blanks, a short move instead of an absolute one, a scroll of a
// region instead of a repaint, an attribute delta instead of a full set, a
// kept cursor instead of a move back.
#include "screen/renderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "screen/cursor_moves.h"
#include "screen/glyph.h"
#include "screen/model.h"
#include "screen/screen.h"
#include "screen/terminal_caps.h"
#include "screen/writer.h"

namespace {

// ---- Capability sets ----

TerminalCaps XtermLike() {
  TerminalCaps caps = {};
  caps.cup = "\x1b[%i%p1%d;%p2%dH";
  caps.sgr0 = "\x1b[m";
  caps.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m";
  caps.setab = "\x1b[4%p1%dm";
  caps.bold = "\x1b[1m";
  caps.blink = "\x1b[5m";
  caps.csr = "\x1b[%i%p1%d;%p2%dr";
  caps.ind = "\n";
  caps.bel = "\a";
  caps.cr = "\r";
  caps.cuf = "\x1b[%p1%dC";
  caps.cuf1 = "\x1b[C";
  caps.cub1 = "\b";
  caps.cud1 = "\n";
  caps.cuu1 = "\x1b[A";
  caps.hpa = "\x1b[%i%p1%dG";
  caps.vpa = "\x1b[%i%p1%dd";
  caps.el = "\x1b[K";
  caps.ech = "\x1b[%p1%dX";
  caps.sc =
      "\x1b"
      "7";
  caps.rc =
      "\x1b"
      "8";
  caps.clear = "\x1b[H\x1b[2J";
  caps.colors = 16;
  caps.am = true;
  caps.xenl = true;
  caps.bce = true;
  caps.LineFeedReturns = true;
  PriceTerminalCaps(caps);
  return caps;
}

TerminalCaps Without(void (*change)(TerminalCaps&)) {
  TerminalCaps caps = XtermLike();
  change(caps);
  PriceTerminalCaps(caps);
  return caps;
}

struct CapsSet {
  const char* Name;
  const char* Id;  // the test's name
  TerminalCaps Caps;
};

// Shown by its name where GoogleTest lists a case, not as raw bytes.
void PrintTo(const CapsSet& set, std::ostream* os) { *os << set.Name; }

const std::vector<CapsSet>& CapsSets() {
  static const std::vector<CapsSet> sets = {
      {"xterm-like", "XtermLike", XtermLike()},
      {"no csr", "NoCsr", Without([](TerminalCaps& c) { c.csr = nullptr; })},
      {"no hpa/vpa", "NoHpaVpa", Without([](TerminalCaps& c) { c.hpa = c.vpa = nullptr; })},
      {"no cuf, sc/rc", "NoCufScRc",
       Without([](TerminalCaps& c) { c.cuf = c.cuf1 = c.sc = c.rc = nullptr; })},
      {"no bce", "NoBce", Without([](TerminalCaps& c) { c.bce = false; })},
      {"ONLCR off", "OnlcrOff", Without([](TerminalCaps& c) { c.LineFeedReturns = false; })},
      {"am without xenl", "AmWithoutXenl", Without([](TerminalCaps& c) {
         c.xenl = false;
         c.ich1 = "\x1b[@";
       })},
  };
  return sets;
}

// ---- An emulator of the sequences above ----

struct VtCell {
  char32_t Ch = U' ';
  std::u32string Marks;
  int Fg = 7;
  int Bg = 0;
  bool Blink = false;
};

class Vt {
 public:
  // Without xenl, writing the last column wraps at once (and scrolls on
  // the bottom row of the region).
  Vt(int width, int height, bool bce, bool onlcr, bool xenl)
      : width_(width),
        height_(height),
        bce_(bce),
        onlcr_(onlcr),
        xenl_(xenl),
        cells_(static_cast<size_t>(width * height)) {
    bottom_ = height;
  }

  const VtCell& At(int x, int y) const { return cells_[Index(x, y)]; }

  void Feed(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      // Anything but a mark between a character and its marks parts them.
      const size_t printed = printed_;
      printed_ = kNone;
      if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        i = Csi(bytes, i + 2);
      } else if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '7') {
        saved_ = {x_, y_, pen_};
        i += 2;
      } else if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '8') {
        x_ = saved_.X;
        y_ = saved_.Y;
        pen_ = saved_.Pen;
        wrap_ = false;
        i += 2;
      } else if (c == '\n') {
        LineFeed();
        if (onlcr_) x_ = 1;
        ++i;
      } else if (c == '\r') {
        x_ = 1;
        wrap_ = false;
        ++i;
      } else if (c == '\b') {
        if (x_ > 1) --x_;
        wrap_ = false;
        ++i;
      } else if (c == '\a') {
        ++i;
      } else {
        size_t pos = i;
        const DisplayChar shown = NextDisplayChar(bytes, pos, false);
        if (shown.Width == 0) {
          printed_ = printed;
          Mark(shown.Code);
        } else {
          Print(shown.Code, shown.Width);
        }
        i = pos;
      }
    }
  }

 private:
  struct Saved {
    int X = 1;
    int Y = 1;
    VtCell Pen;
  };

  size_t Index(int x, int y) const { return static_cast<size_t>((y - 1) * width_ + (x - 1)); }

  VtCell Blank() const {
    VtCell blank;
    if (bce_) blank.Bg = pen_.Bg;
    return blank;
  }

  void ScrollUp() {
    for (int y = top_; y < bottom_; ++y) {
      for (int x = 1; x <= width_; ++x) cells_[Index(x, y)] = cells_[Index(x, y + 1)];
    }
    for (int x = 1; x <= width_; ++x) cells_[Index(x, bottom_)] = Blank();
  }

  void LineFeed() {
    wrap_ = false;
    if (y_ == bottom_) {
      ScrollUp();
    } else if (y_ < height_) {
      ++y_;
    }
  }

  // A character two cells wide takes its cell and the next, whose half
  // shows as a blank, and moves the cursor past both (never written here
  // at the last column).
  void Print(char32_t ch, int width) {
    if (wrap_) {
      x_ = 1;
      LineFeed();
    }
    VtCell cell = pen_;
    cell.Ch = ch;
    cells_[Index(x_, y_)] = cell;
    printed_ = Index(x_, y_);
    wrapped_at_once_ = x_ + width - 1 >= width_ && !xenl_;
    if (width == 2 && x_ < width_) {
      cell.Ch = U' ';
      cells_[Index(++x_, y_)] = cell;
    }
    if (x_ == width_ && xenl_) {
      wrap_ = true;
    } else if (x_ == width_) {
      x_ = 1;
      LineFeed();
    } else {
      ++x_;
    }
  }

  // A mark goes into the cell of the character just printed: the renderer
  // sends it right after that character, and never after one that wrapped
  // at once (whose next cell is on the next row).
  void Mark(char32_t mark) {
    if (printed_ == kNone || wrapped_at_once_) {
      ADD_FAILURE() << "a mark not right after a character of this row";
      return;
    }
    cells_[printed_].Marks.push_back(mark);
  }

  void Sgr(const std::vector<int>& params) {
    if (params.empty()) pen_ = VtCell{};
    for (int p : params) {
      if (p == 0) pen_ = VtCell{};
      if (p == 5) pen_.Blink = true;
      if (p >= 30 && p <= 37) pen_.Fg = p - 30;
      if (p >= 90 && p <= 97) pen_.Fg = p - 90 + 8;
      if (p >= 40 && p <= 47) pen_.Bg = p - 40;
    }
  }

  size_t Csi(const std::string& bytes, size_t i) {
    std::vector<int> params;
    int value = -1;
    while (i < bytes.size()) {
      const char c = bytes[i++];
      if (c >= '0' && c <= '9') {
        value = (value < 0 ? 0 : value * 10) + (c - '0');
        continue;
      }
      if (c == ';') {
        params.push_back(value < 0 ? 0 : value);
        value = -1;
        continue;
      }
      if (value >= 0) params.push_back(value);
      const int p1 = params.empty() || params[0] == 0 ? 1 : params[0];
      const int p2 = params.size() < 2 || params[1] == 0 ? 1 : params[1];
      wrap_ = false;
      switch (c) {
        case 'H': y_ = p1, x_ = p2; break;
        case 'r':
          top_ = p1, bottom_ = params.size() < 2 ? height_ : params[1], x_ = 1, y_ = 1;
          break;
        case 'm': Sgr(params); break;
        case 'C': x_ = std::min(width_, x_ + p1); break;
        case 'A': y_ = std::max(1, y_ - p1); break;
        case 'G': x_ = p1; break;
        case 'd': y_ = p1; break;
        case 'K':
          for (int x = x_; x <= width_; ++x) cells_[Index(x, y_)] = Blank();
          break;
        case 'X':
          for (int x = x_; x < x_ + p1 && x <= width_; ++x) cells_[Index(x, y_)] = Blank();
          break;
        case 'J':
          for (VtCell& cell : cells_) cell = Blank();
          break;
        case '@':
          for (int x = width_; x >= x_; --x) {
            cells_[Index(x, y_)] = x - p1 >= x_ ? cells_[Index(x - p1, y_)] : Blank();
          }
          break;
        default: ADD_FAILURE() << "sequence ending in " << c << " not emulated";
      }
      return i;
    }
    return i;
  }

  int width_;
  int height_;
  bool bce_;
  bool onlcr_;
  bool xenl_;
  std::vector<VtCell> cells_;
  int x_ = 1;
  int y_ = 1;
  bool wrap_ = false;
  int top_ = 1;
  int bottom_;
  VtCell pen_;
  Saved saved_;
  // The cell of the character printed by the last bytes fed, if they were
  // one; whether the cursor wrapped at once after it.
  static constexpr size_t kNone = SIZE_MAX;
  size_t printed_ = kNone;
  bool wrapped_at_once_ = false;
};

constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The emulated screen against the model: the characters, and each cell's
// colours and blink (a blank's background only).
void ExpectScreenIsModel(const Vt& vt, const std::string& what) {
  for (int y = 1; y <= ScreenHeight; ++y) {
    for (int x = 1; x <= CurrentWidth; ++x) {
      const Cell& want = CellAt(x, y);
      const VtCell& got = vt.At(x, y);
      ASSERT_EQ(static_cast<uint32_t>(got.Ch), static_cast<uint32_t>(want.Ch))
          << what << " at " << x << "," << y;
      ASSERT_TRUE(got.Marks == MarksOf(want)) << what << " marks at " << x << "," << y;
      ASSERT_EQ(got.Bg, kAnsi[(want.Attr >> 4) & 7]) << what << " background at " << x << "," << y;
      if (want.Ch == U' ' && MarksOf(want).empty()) continue;
      const int fg = kAnsi[want.Attr & 7] + ((want.Attr & 8) != 0 ? 8 : 0);
      ASSERT_EQ(got.Fg, fg) << what << " colour at " << x << "," << y;
      ASSERT_EQ(got.Blink, (want.Attr & Blink) != 0) << what << " blink at " << x << "," << y;
    }
  }
}

// ---- The model's updates ----

// The scrolls the model reports, as the terminal gathers them.
RenderHint hint = {};

void NoteScroll(ScreenPoint min, ScreenPoint max, uint8_t) {
  ScrollHint& scroll = hint.Scroll;
  if (scroll.Count == 0) {
    scroll = {min, max, 1, false};
  } else {
    ++scroll.Count;
    scroll.Mixed = scroll.Mixed || scroll.Min.X != min.X || scroll.Min.Y != min.Y ||
                   scroll.Max.X != max.X || scroll.Max.Y != max.Y;
  }
}

std::string ListLine(int n) {
  return "  Trk " + std::to_string(n) + " length:       51    L4:   0 L3:   0 L2:  48 L1:  57";
}

void WriteLine(const std::string& text) {
  WriteText(text);
  WriteLineEnd();
}

// The start: text on the whole width of the top rows, a framed list below.
void DrawScene() {
  ClrScr();
  TextColor(Yellow);
  WriteLine(" Checking file : tracks.mid");
  WriteLine(" Filesize      : 123456789 bytes, of which the header takes 14");
  WriteLine(" Midiformat    : 1");
  TextColor(LightGray);
  WriteLine("           Ten blanks first, then text that keeps going   and more text");
  FrameWindow(1, 10, 80, 24, Green, Green, " \"MTrk searching\" ");
  Window(2, 11, 79, 23);
  TextColor(Cyan);
  for (int n = 1; n <= 13; ++n) WriteLine(ListLine(n));
}

// One list line more: the pane scrolls by one row.
void ScrollThePane() { WriteLine(ListLine(14)); }

// A few characters changed inside a row.
void ChangeARun() {
  Window(1, 1, CurrentWidth, ScreenHeight);
  GoToXY(19, 2);
  TextColor(Yellow);
  WriteText("987");
}

// The end of a row blanked: a shorter text in its place.
void BlankToTheEnd() {
  Window(1, 1, CurrentWidth, ScreenHeight);
  GoToXY(20, 2);
  TextColor(Yellow);
  WriteText(std::string(61, ' '));
}

// Blanks inside a row, between texts that stay.
void BlankInside() {
  Window(1, 1, CurrentWidth, ScreenHeight);
  GoToXY(20, 4);
  WriteText(std::string(20, ' '));
}

// A word in another colour.
void ChangeAColour() {
  Window(1, 1, CurrentWidth, ScreenHeight);
  GoToXY(2, 3);
  TextColor(LightRed);
  WriteText("Midiformat");
}

// Two cells changed on either side of one in another colour: the move over
// it is a step, as it cannot be written again in the colour set.
void StepOverAColour() {
  Window(1, 1, CurrentWidth, ScreenHeight);
  TextColor(Yellow);
  GoToXY(1, 3);
  WriteText("*");
  GoToXY(3, 3);
  WriteText("*");
}

// Different cells beside the rows of a window, then the window scrolls:
// moving the rows of a region would move those cells too.
void MarkBeside() {
  Window(1, 1, CurrentWidth, ScreenHeight);
  TextColor(White);
  GoToXY(1, 5);
  WriteText("a");
  GoToXY(1, 6);
  WriteText("b");
  GoToXY(2, 6);
  WriteText("text");
}

void ScrollBesideOthers() {
  Window(2, 5, 40, 7);
  GoToXY(1, 3);
  WriteLineEnd();
}

// Two characters changed on a row, the cursor left far below: a move down a
// column; then the cursor left far to the left on that row.
void MoveDownAColumn() {
  Window(1, 1, CurrentWidth, ScreenHeight);
  TextColor(LightGray);
  GoToXY(45, 4);
  WriteText("X");
  GoToXY(70, 4);
  WriteText("Y");
  GoToXY(70, 20);
}

void MoveLeftAlongARow() { GoToXY(20, 20); }

// The screen's bottom-right cell and the one beside it: on a terminal with
// am and without xenl, drawn by inserting.
void MarkTheCorner() {
  PutCell(79, 25, U'Y', Yellow, 1);
  PutCell(80, 25, U'Z', LightRed, 1);
}

// Two characters two cells wide, and one after them: what the terminal
// shows of each right half is known, so nothing is sent twice.
void WriteWideCharacters() {
  Window(1, 1, CurrentWidth, ScreenHeight);
  TextColor(LightGreen);
  GoToXY(50, 8);
  WriteText("\u6f22\u5b57x");
}

// One of them written again: the same cells, nothing to send.
void WriteAWideCharacterAgain() {
  GoToXY(52, 8);
  WriteText("\u5b57");
}

// Marks on characters and on a blank in another colour; a blank with a
// mark first in a run of blanks that replace text; marks on the last two
// cells of a row, which a terminal with am and without xenl is sent by
// inserting (a mark after the last column would follow the wrap there).
void WriteMarks() {
  Window(1, 1, CurrentWidth, ScreenHeight);
  GoToXY(30, 9);
  TextColor(LightMagenta);
  WriteText("cafe\u0301");
  TextColor(Yellow);
  WriteText(" \u0301");
  TextColor(LightMagenta);
  WriteText("x\u0323\u0302");
  GoToXY(20, 4);
  WriteText(" \u0301" + std::string(40, ' '));
  PutCell(79, 20, U'a', Yellow, 1);
  AddMark(79, 20, U'\u0308');
  PutCell(80, 20, U'e', LightRed, 1);
  AddMark(80, 20, U'\u0301');
}

// A mark taken off (the same character without it), a cell past two with
// marks, which are not written again as a move, and a blank with a mark in
// another colour.
void TakeAMarkOff() {
  GoToXY(33, 9);
  WriteText("e");
  GoToXY(36, 9);
  WriteText("!");
  TextColor(LightCyan);
  GoToXY(20, 4);
  WriteText(" \u0301");
}

struct Step {
  const char* Name;
  void (*Change)();
};

const Step kSteps[] = {
    {"scroll in the pane", ScrollThePane},
    {"run inside a row", ChangeARun},
    {"blanks to the end", BlankToTheEnd},
    {"blanks inside", BlankInside},
    {"colour change", ChangeAColour},
    {"a step over another colour", StepOverAColour},
    {"cells beside a window", MarkBeside},
    {"scroll beside others", ScrollBesideOthers},
    {"a move down a column", MoveDownAColumn},
    {"a move left along a row", MoveLeftAlongARow},
    {"the bottom-right corner", MarkTheCorner},
    {"wide characters", WriteWideCharacters},
    {"a wide character again", WriteAWideCharacterAgain},
    {"marks", WriteMarks},
    {"a mark taken off", TakeAMarkOff},
};

// The bytes as C escapes, for a readable failure and a literal table.
std::string Escaped(const std::string& bytes) {
  std::string text;
  for (const char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == 0x1b) {
      text += "\\e";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\r') {
      text += "\\r";
    } else if (c == '\b') {
      text += "\\b";
    } else if (c == '\\') {
      text += "\\\\";
    } else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      text += hex;
    } else {
      text += ch;
    }
  }
  return text;
}

// The bytes of each step on each capability set, as Escaped writes them.
struct Row {
  const char* Caps;
  const char* Step;
  const char* Bytes;
};

const Row kTable[] = {
    {"xterm-like", "scroll in the pane",
     R"(\e7\e[11;23r\e8  \e[36mTrk 14 length:\e[7C51    L4:   0 L3:   0 L2:  48 L1:  57\n\e[32m║\e[78C║\e[1;25r\e8)"},
    {"xterm-like", "run inside a row", R"(\e[2;19H\e[93m987)"},
    {"xterm-like", "blanks to the end", R"(\b\b\e[K\n)"},
    {"xterm-like", "blanks inside", R"(\e[4;20H\e[20X\e[20C)"},
    {"xterm-like", "colour change", R"(\e[A\r \e[91mMidiformat)"},
    {"xterm-like", "a step over another colour", R"(\r\e[93m*\e[C*)"},
    {"xterm-like", "cells beside a window", R"(\n\n\e[97ma\nbtext)"},
    {"xterm-like", "scroll beside others", R"(\e[A\ratext\nb\e[K\n )"},
    {"xterm-like", "a move down a column", R"(\e[4;45H\e[37mX\e[24CY\e[20d\b)"},
    {"xterm-like", "a move left along a row", R"(\e[20G)"},
    {"xterm-like", "the bottom-right corner", R"(\e[25;79H\e[93mY\e[91mZ\e[20;20H)"},
    {"xterm-like", "wide characters", R"(\e[8;50H\e[92m漢字x)"},
    {"xterm-like", "a wide character again", R"(\b)"},
    {"xterm-like", "marks",
     R"(\e[4;20H\e[95m ́\e[19C\e[21X\e[9;30Hcafé\e[93m ́\e[95mx̣̂\e[20;79H\e[93mä\e[91mé\e[4;61H)"},
    {"xterm-like", "a mark taken off", R"(\e[20G\e[96m ́\e[9;33H\e[95me\e[2C!\e[4;21H)"},
    {"no csr", "scroll in the pane",
     R"(\e[11;8H\e[36m3\e[12d\b4\e[13d\b5\e[14d\b6\e[15d\b7\e[16d\b8\e[17d\b9\e[18d\b10 length:\e[6C 51    L4:   0 L3:   0 L2:  48 L1:  57\e[19;9H1\e[20d\b2\e[21d\b3\e[22d\b4\e[23;2H)"},
    {"no csr", "run inside a row", R"(\e[2;19H\e[93m987)"},
    {"no csr", "blanks to the end", R"(\b\b\e[K\e[3d\r)"},
    {"no csr", "blanks inside", R"(\e[4;20H\e[20X\e[20C)"},
    {"no csr", "colour change", R"(\e[3;2H\e[91mMidiformat)"},
    {"no csr", "a step over another colour", R"(\r\e[93m*\e[C*)"},
    {"no csr", "cells beside a window", R"(\e[5d\r\e[97ma\e[6d\bbtext)"},
    {"no csr", "scroll beside others", R"(\e[5;2Htext\e[6;2H\e[K\e[7d)"},
    {"no csr", "a move down a column", R"(\e[4;45H\e[37mX\e[24CY\e[20d\b)"},
    {"no csr", "a move left along a row", R"(\e[20G)"},
    {"no csr", "the bottom-right corner", R"(\e[25;79H\e[93mY\e[91mZ\e[20;20H)"},
    {"no csr", "wide characters", R"(\e[8;50H\e[92m漢字x)"},
    {"no csr", "a wide character again", R"(\b)"},
    {"no csr", "marks",
     R"(\e[4;20H\e[95m ́\e[19C\e[21X\e[9;30Hcafé\e[93m ́\e[95mx̣̂\e[20;79H\e[93mä\e[91mé\e[4;61H)"},
    {"no csr", "a mark taken off", R"(\e[20G\e[96m ́\e[9;33H\e[95me\e[2C!\e[4;21H)"},
    {"no hpa/vpa", "scroll in the pane",
     R"(\e7\e[11;23r\e8  \e[36mTrk 14 length:\e[7C51    L4:   0 L3:   0 L2:  48 L1:  57\n\e[32m║\e[78C║\e[1;25r\e8)"},
    {"no hpa/vpa", "run inside a row", R"(\e[2;19H\e[93m987)"},
    {"no hpa/vpa", "blanks to the end", R"(\b\b\e[K\n)"},
    {"no hpa/vpa", "blanks inside", R"(\e[4;20H\e[20X\e[20C)"},
    {"no hpa/vpa", "colour change", R"(\e[A\r \e[91mMidiformat)"},
    {"no hpa/vpa", "a step over another colour", R"(\r\e[93m*\e[C*)"},
    {"no hpa/vpa", "cells beside a window", R"(\n\n\e[97ma\nbtext)"},
    {"no hpa/vpa", "scroll beside others", R"(\e[A\ratext\nb\e[K\n )"},
    {"no hpa/vpa", "a move down a column", R"(\e[4;45H\e[37mX\e[24CY\e[20;70H)"},
    {"no hpa/vpa", "a move left along a row", R"(\r\e[19C)"},
    {"no hpa/vpa", "the bottom-right corner", R"(\e[25;79H\e[93mY\e[91mZ\e[20;20H)"},
    {"no hpa/vpa", "wide characters", R"(\e[8;50H\e[92m漢字x)"},
    {"no hpa/vpa", "a wide character again", R"(\b)"},
    {"no hpa/vpa", "marks",
     R"(\e[4;20H\e[95m ́\e[19C\e[21X\e[9;30Hcafé\e[93m ́\e[95mx̣̂\e[20;79H\e[93mä\e[91mé\e[4;61H)"},
    {"no hpa/vpa", "a mark taken off", R"(\r\e[19C\e[96m ́\e[9;33H\e[95me\e[2C!\e[4;21H)"},
    {"no cuf, sc/rc", "scroll in the pane",
     R"(\e[11;23r\e[23;4H\e[36mTrk 14 length:\e[25G51    L4:   0 L3:   0 L2:  48 L1:  57\n\e[32m║\e[80G║\e[1;25r\e[23;2H)"},
    {"no cuf, sc/rc", "run inside a row", R"(\e[2;19H\e[93m987)"},
    {"no cuf, sc/rc", "blanks to the end", R"(\b\b\e[K\n)"},
    {"no cuf, sc/rc", "blanks inside", R"(\e[4;20H\e[20X\e[40G)"},
    {"no cuf, sc/rc", "colour change", R"(\e[A\r \e[91mMidiformat)"},
    {"no cuf, sc/rc", "a step over another colour", R"(\r\e[93m*\e[3G*)"},
    {"no cuf, sc/rc", "cells beside a window", R"(\n\n\e[97ma\nbtext)"},
    {"no cuf, sc/rc", "scroll beside others", R"(\e[A\ratext\nb\e[K\n )"},
    {"no cuf, sc/rc", "a move down a column", R"(\e[4;45H\e[37mX\e[70GY\e[20d\b)"},
    {"no cuf, sc/rc", "a move left along a row", R"(\e[20G)"},
    {"no cuf, sc/rc", "the bottom-right corner", R"(\e[25;79H\e[93mY\e[91mZ\e[20;20H)"},
    {"no cuf, sc/rc", "wide characters", R"(\e[8;50H\e[92m漢字x)"},
    {"no cuf, sc/rc", "a wide character again", R"(\b)"},
    {"no cuf, sc/rc", "marks",
     R"(\e[4;20H\e[95m ́\e[40G\e[21X\e[9;30Hcafé\e[93m ́\e[95mx̣̂\e[20;79H\e[93mä\e[91mé\e[4;61H)"},
    {"no cuf, sc/rc", "a mark taken off", R"(\e[20G\e[96m ́\e[9;33H\e[95me\e[36G!\e[4;21H)"},
    {"no bce", "scroll in the pane",
     R"(\e7\e[11;23r\e8  \e[36mTrk 14 length:\e[7C51    L4:   0 L3:   0 L2:  48 L1:  57\n\e[32m║                                                                              ║\e[1;25r\e8)"},
    {"no bce", "run inside a row", R"(\e[2;19H\e[93m987)"},
    {"no bce", "blanks to the end", R"(\b\b                                           \n)"},
    {"no bce", "blanks inside", R"(\e[4;20H                    )"},
    {"no bce", "colour change", R"(\e[A\r \e[91mMidiformat)"},
    {"no bce", "a step over another colour", R"(\r\e[93m*\e[C*)"},
    {"no bce", "cells beside a window", R"(\n\n\e[97ma\nbtext)"},
    {"no bce", "scroll beside others", R"(\e[A\ratext\nb    \n )"},
    {"no bce", "a move down a column", R"(\e[4;45H\e[37mX\e[24CY\e[20d\b)"},
    {"no bce", "a move left along a row", R"(\e[20G)"},
    {"no bce", "the bottom-right corner", R"(\e[25;79H\e[93mY\e[91mZ\e[20;20H)"},
    {"no bce", "wide characters", R"(\e[8;50H\e[92m漢字x)"},
    {"no bce", "a wide character again", R"(\b)"},
    {"no bce", "marks",
     R"(\e[4;20H\e[95m ́\e[19C                     \e[9;30Hcafé\e[93m ́\e[95mx̣̂\e[20;79H\e[93mä\e[91mé\e[4;61H)"},
    {"no bce", "a mark taken off", R"(\e[20G\e[96m ́\e[9;33H\e[95me\e[2C!\e[4;21H)"},
    {"ONLCR off", "scroll in the pane",
     R"(\e7\e[11;23r\e8  \e[36mTrk 14 length:\e[7C51    L4:   0 L3:   0 L2:  48 L1:  57\n\r\e[32m║\e[78C║\e[1;25r\e8)"},
    {"ONLCR off", "run inside a row", R"(\e[2;19H\e[93m987)"},
    {"ONLCR off", "blanks to the end", R"(\b\b\e[K\n\r)"},
    {"ONLCR off", "blanks inside", R"(\n\e[19C\e[20X\e[20C)"},
    {"ONLCR off", "colour change", R"(\e[A\r \e[91mMidiformat)"},
    {"ONLCR off", "a step over another colour", R"(\r\e[93m*\e[C*)"},
    {"ONLCR off", "cells beside a window", R"(\n\n\r\e[97ma\n\bbtext)"},
    {"ONLCR off", "scroll beside others", R"(\e[A\ratext\n\rb\e[K\n)"},
    {"ONLCR off", "a move down a column", R"(\e[4;45H\e[37mX\e[24CY\e[20d\b)"},
    {"ONLCR off", "a move left along a row", R"(\e[20G)"},
    {"ONLCR off", "the bottom-right corner", R"(\e[25;79H\e[93mY\e[91mZ\e[20;20H)"},
    {"ONLCR off", "wide characters", R"(\e[8;50H\e[92m漢字x)"},
    {"ONLCR off", "a wide character again", R"(\b)"},
    {"ONLCR off", "marks",
     R"(\e[4;20H\e[95m ́\e[19C\e[21X\e[9;30Hcafé\e[93m ́\e[95mx̣̂\e[20;79H\e[93mä\e[91mé\e[4;61H)"},
    {"ONLCR off", "a mark taken off", R"(\e[20G\e[96m ́\e[9;33H\e[95me\e[2C!\e[4;21H)"},
    {"am without xenl", "scroll in the pane",
     R"(\e7\e[11;23r\e8  \e[36mTrk 14 length:\e[7C51    L4:   0 L3:   0 L2:  48 L1:  57\n\e[32m║\e[77C║\b\e[36m\e[@ \e[1;25r\e[23;2H)"},
    {"am without xenl", "run inside a row", R"(\e[2;19H\e[93m987)"},
    {"am without xenl", "blanks to the end", R"(\b\b\e[K\n)"},
    {"am without xenl", "blanks inside", R"(\e[4;20H\e[20X\e[20C)"},
    {"am without xenl", "colour change", R"(\e[A\r \e[91mMidiformat)"},
    {"am without xenl", "a step over another colour", R"(\r\e[93m*\e[C*)"},
    {"am without xenl", "cells beside a window", R"(\n\n\e[97ma\nbtext)"},
    {"am without xenl", "scroll beside others", R"(\e[A\ratext\nb\e[K\n )"},
    {"am without xenl", "a move down a column", R"(\e[4;45H\e[37mX\e[24CY\e[20d\b)"},
    {"am without xenl", "a move left along a row", R"(\e[20G)"},
    {"am without xenl", "the bottom-right corner",
     R"(\e[25;79H\e[93mY\b\e[91mZ\b\e[93m\e[@Y\e[20;20H)"},
    {"am without xenl", "wide characters", R"(\e[8;50H\e[92m漢字x)"},
    {"am without xenl", "a wide character again", R"(\b)"},
    {"am without xenl", "marks",
     R"(\e[4;20H\e[95m ́\e[19C\e[21X\e[9;30Hcafé\e[93m ́\e[95mx̣̂\e[20;79H\e[93mä\b\e[91mé\b\e[93m\e[@ä\e[4;61H)"},
    {"am without xenl", "a mark taken off", R"(\e[20G\e[96m ́\e[9;33H\e[95me\e[2C!\e[4;21H)"},
};

const char* Expected(const std::string& caps, const std::string& step) {
  for (const Row& row : kTable) {
    if (caps == row.Caps && step == row.Step) return row.Bytes;
  }
  return nullptr;
}

class Renderer : public ::testing::TestWithParam<CapsSet> {};

// Each step's update on one capability set, after a first update that draws
// the whole screen.
TEST_P(Renderer, UpdatesSendThePinnedBytesAndLeaveTheModelOnScreen) {
  const CapsSet& set = GetParam();
  ResetScreen();
  Observer = {nullptr, NoteScroll, nullptr, nullptr};
  hint = {};
  DrawScene();
  TerminalState state;
  state.Width = CurrentWidth;
  state.Height = ScreenHeight;
  FillShown(state, CurrentWidth, ScreenHeight, kUnknownCell);
  ForgetShown(state);
  Vt vt(CurrentWidth, ScreenHeight, set.Caps.bce, set.Caps.LineFeedReturns, set.Caps.xenl);
  std::string out;
  RenderUpdate(set.Caps, state, CurrentModel(), {{}, true, false}, out);
  vt.Feed(out);
  ExpectScreenIsModel(vt, "the first update");
  for (const Step& step : kSteps) {
    hint = {};
    step.Change();
    out.clear();
    RenderUpdate(set.Caps, state, CurrentModel(), hint, out);
    const char* expected = Expected(set.Name, step.Name);
    if (expected == nullptr) {
      ADD_FAILURE() << "no row: {\"" << set.Name << "\", \"" << step.Name << "\", R\"("
                    << Escaped(out) << ")\"},";
    } else {
      EXPECT_EQ(Escaped(out), expected) << step.Name;
    }
    vt.Feed(out);
    ExpectScreenIsModel(vt, step.Name);
  }
}

INSTANTIATE_TEST_SUITE_P(CapsSets, Renderer, ::testing::ValuesIn(CapsSets()),
                         [](const ::testing::TestParamInfo<CapsSet>& test) {
                           return std::string(test.param.Id);
                         });

// ---- Changed columns ----

// The scene on a screen wider and taller than the panes, so that rows end in
// fills, and an edit of it; Before, when set, is drawn with the scene.
struct Edit {
  const char* Name;
  void (*Before)();
  void (*Change)();
};

void WideAt(int x, int y) { PutCell(x, y, U'\u6f22', LightGreen, 2); }

const Edit kEdits[] = {
    {"a write at the left edge", nullptr, [] { PutCell(1, 5, U'L', White, 1); }},
    {"a write at the right edge", nullptr, [] { PutCell(CurrentWidth, 6, U'R', White, 1); }},
    {"a wide character at the right edge", nullptr, [] { WideAt(CurrentWidth - 1, 7); }},
    {"a write past the bottom-right corner", nullptr,
     [] { PutNarrowCells(CurrentWidth - 2, ScreenHeight, "abcd", 4, Yellow); }},
    {"a line into the pane", nullptr, [] { WriteLine(ListLine(14)); }},
    {"thirty lines into the pane", nullptr,
     [] {
       for (int n = 14; n < 44; ++n) WriteLine(ListLine(n));
     }},
    {"a scroll of a narrow window", nullptr,
     [] {
       Window(2, 5, 40, 7);
       GoToXY(1, 3);
       WriteLineEnd();
     }},
    {"a scroll of the whole screen", nullptr,
     [] {
       Window(1, 1, CurrentWidth, ScreenHeight);
       GoToXY(1, ScreenHeight);
       WriteLineEnd();
     }},
    {"a clear of the pane", nullptr, [] { ClrScr(); }},
    {"a clear of the whole screen", nullptr,
     [] {
       Window(1, 1, CurrentWidth, ScreenHeight);
       TextAttr = static_cast<uint8_t>(Blue << 4 | LightGray);
       ClrScr();
     }},
    {"a wide character's right half written", [] { WideAt(60, 3); },
     [] { PutCell(61, 3, U'x', White, 1); }},
    {"a wide character's left half written at the edge", [] { WideAt(CurrentWidth - 1, 4); },
     [] { PutNarrowCells(CurrentWidth - 1, 4, "y", 1, White); }},
    {"a wide character cut by a scroll at the pane's edge", [] { WideAt(79, 15); },
     [] { WriteLine(ListLine(14)); }},
};

class ChangedColumns : public ::testing::TestWithParam<CapsSet> {};

// After each edit, the cells outside the columns the model notes as changed
// are as they were, and the update that looks at those columns only sends
// what one looking at every cell sends; after the shown cells are forgotten
// (a resize), every row is looked at again.
TEST_P(ChangedColumns, HoldEveryChangeAndSendWhatAFullComparisonSends) {
  const CapsSet& set = GetParam();
  for (const Edit& edit : kEdits) {
    SCOPED_TRACE(edit.Name);
    ResetScreen();
    InitModel(120, 30, LightGray);
    Observer = {nullptr, NoteScroll, nullptr, nullptr};
    DrawScene();
    if (edit.Before != nullptr) edit.Before();
    TerminalState state;
    state.Width = CurrentWidth;
    state.Height = ScreenHeight;
    ForgetShown(state);
    FillShown(state, CurrentWidth, ScreenHeight, kUnknownCell);
    Vt vt(CurrentWidth, ScreenHeight, set.Caps.bce, set.Caps.LineFeedReturns, set.Caps.xenl);
    std::string out;
    RenderUpdate(set.Caps, state, CurrentModel(), {{}, true, false}, out);
    vt.Feed(out);
    std::vector<Cell> before;
    for (int y = 1; y <= ScreenHeight; ++y)
      for (int x = 1; x <= CurrentWidth; ++x) before.push_back(CellAt(x, y));
    hint = {};
    edit.Change();
    const ModelView model = CurrentModel();
    const ModelChanges changed = *model.Changed;
    for (int y = 1; y <= ScreenHeight; ++y) {
      ColumnSpan span = changed.Columns[static_cast<size_t>(y - 1)];
      if (y < changed.Rows.From || y > changed.Rows.To) span = {};
      for (int x = 1; x <= CurrentWidth; ++x) {
        if (span.From != 0 && x >= span.From && x <= span.To) continue;
        const Cell& was = before[static_cast<size_t>((y - 1) * CurrentWidth + x - 1)];
        const Cell& now = CellAt(x, y);
        ASSERT_TRUE(now.Ch == was.Ch && now.Attr == was.Attr && now.Width == was.Width &&
                    now.Marks == was.Marks)
            << "unnoted change at " << x << "," << y;
      }
    }
    TerminalState full = state;
    full.AllRowsChanged = true;
    std::string want;
    RenderUpdate(set.Caps, full, model, hint, want);
    *model.Changed = changed;
    out.clear();
    RenderUpdate(set.Caps, state, model, hint, out);
    EXPECT_EQ(Escaped(out), Escaped(want));
    vt.Feed(out);
    ExpectScreenIsModel(vt, edit.Name);
    // A resize: the shown cells forgotten, every row looked at again.
    TerminalState resized = state;
    resized.Width = 100;
    ForgetShown(resized);
    full = resized;
    full.AllRowsChanged = true;
    want.clear();
    RenderUpdate(set.Caps, full, model, {}, want);
    out.clear();
    RenderUpdate(set.Caps, resized, model, {}, out);
    EXPECT_EQ(Escaped(out), Escaped(want)) << "after a resize";
  }
}

INSTANTIATE_TEST_SUITE_P(CapsSets, ChangedColumns, ::testing::ValuesIn(CapsSets()),
                         [](const ::testing::TestParamInfo<CapsSet>& test) {
                           return std::string(test.param.Id);
                         });

// ---- Moves priced once ----

// The renderer's sets and two more: padding in the moves' text, which their
// costs count as text, with a column of two digits at least, and a cursor
// address of one byte a coordinate.
std::vector<CapsSet> MoveCapsSets() {
  std::vector<CapsSet> sets = CapsSets();
  sets.push_back({"padded", "Padded", Without([](TerminalCaps& c) {
                    c.cup = "\x1b[%i%p1%d;%p2%dH$<5>";
                    c.cuf = "\x1b[%p1%dC$<2*>";
                    c.cuu1 = "\x1b[A$<2>";
                    c.hpa = "\x1b[%i%p1%02dG$<1>";
                  })});
  sets.push_back({"address bytes", "AddressBytes",
                  Without([](TerminalCaps& c) { c.cup = "\x1bY%p1%' '%+%c%p2%' '%+%c"; })});
  return sets;
}

// A move's pieces and cost, to compare and to show.
std::string Described(const CursorMove& move) {
  std::string text = std::to_string(move.Cost) + ":";
  for (int i = 0; i < move.Count; ++i) {
    const MovePiece& piece = move.Pieces[i];
    text += " " + std::to_string(static_cast<int>(piece.Step)) + "(" + std::to_string(piece.A) +
            "," + std::to_string(piece.B) + ")";
  }
  return text;
}

// From where the cursor is, and where the terminal keeps a position.
struct MoveStart {
  int CursorX, CursorY;
  int SavedX, SavedY;
  int RegionTop, RegionBottom;
};

constexpr MoveStart kMoveStarts[] = {
    {1, 1, kUnknown, kUnknown, 1, 25},   {80, 25, kUnknown, kUnknown, 1, 25},
    {9, 10, kUnknown, kUnknown, 1, 25},  {40, 12, 5, 11, 3, 20},
    {kUnknown, kUnknown, 79, 2, 1, 25},  {kUnknown, kUnknown, kUnknown, kUnknown, 1, 25},
    {11, 24, kUnknown, kUnknown, 2, 24},
};

// Columns and rows at the edges and where a coordinate gains a digit.
constexpr int kMoveColumns[] = {1, 2, 3, 5, 9, 10, 11, 12, 19, 40, 72, 79, 80};
constexpr int kMoveRows[] = {1, 2, 5, 9, 10, 11, 12, 20, 24, 25};

// Every move planned from the prices worked out at start is the move, at the
// same cost, planned by formatting each candidate's sequence.
TEST(MovePrices, EachMoveIsTheOneChosenByFormattingTheCandidates) {
  for (const CapsSet& set : MoveCapsSets()) {
    TerminalCaps formatted = set.Caps;
    formatted.Costs.cup = formatted.Costs.hpa = formatted.Costs.vpa = formatted.Costs.cuf = {};
    TerminalState state;
    state.Width = 80;
    state.Height = 25;
    FillShown(state, 80, 25, {U'x', 0x07, 1, 0});
    state.Attr = 0x07;
    state.SavedAttr = 0x07;
    for (const MoveStart& start : kMoveStarts) {
      state.CursorX = start.CursorX;
      state.CursorY = start.CursorY;
      state.SavedX = start.SavedX;
      state.SavedY = start.SavedY;
      state.RegionTop = start.RegionTop;
      state.RegionBottom = start.RegionBottom;
      for (const int y : kMoveRows) {
        for (const int x : kMoveColumns) {
          EXPECT_EQ(Described(PlanMove(set.Caps, state, x, y)),
                    Described(PlanMove(formatted, state, x, y)))
              << set.Name << ": from (" << start.CursorX << ", " << start.CursorY << "), kept ("
              << start.SavedX << ", " << start.SavedY << "), to (" << x << ", " << y << ")";
        }
      }
    }
  }
}

}  // namespace
