#include "screen/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

// The low-level terminfo interface only: no curses screen is set up.
#include <term.h>

#include "runtime/write_all.h"
#include "screen/glyph.h"
#include "screen/terminal_modes.h"

namespace {

// A shown cell whose content the terminal's screen holds unknown to us.
constexpr Cell kUnknown = {0xFFFFFFFFu, 0xFF, 1};

// The terminal's capabilities this layer uses; null where it has none.
struct Capabilities {
  const char* cup;
  const char* sgr0;
  const char* setaf;
  const char* setab;
  const char* bold;
  const char* blink;
  const char* csr;
  const char* ind;
  const char* bel;
  int colors;
  bool am;
  bool xenl;
  bool bce;
};

Capabilities caps = {};
int tty = STDOUT_FILENO;

// What the terminal shows, cell by cell, once the model is shown.
std::vector<Cell> shown;
bool took_over = false;
bool tidied = false;
// The scroll region the terminal has: rows from region_top to region_bottom,
// or not known (after a stop and continue).
int region_top = 1;
int region_bottom = 0;
bool region_known = true;
std::string out;
TerminalCounts sent = {0, 0};

// Where the terminal's cursor is and which attribute it writes in, when known.
bool cursor_known = false;
ScreenPoint term_cursor = {1, 1};
bool attr_known = false;
uint8_t term_attr = 0;
bool beep_pending = false;

// Set by the signal handlers when the terminal is taken again after a stop.
volatile std::sig_atomic_t repaint_needed = 0;

// PC colour order (blue 1, cyan 3, red 4, brown 6) to the terminal's.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

const char* StringCap(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
  return value;
}

int AppendByte(int byte) {
  out.push_back(static_cast<char>(byte));
  return byte;
}

void Put(const char* sequence) {
  if (sequence != nullptr) tputs(sequence, 1, AppendByte);
}

Cell& Shown(int x, int y) { return shown[CellIndex(x, y)]; }

// Blanks look alike whatever their foreground.
bool LooksSame(const Cell& a, const Cell& b) {
  if (a.Ch != b.Ch || a.Width != b.Width) return false;
  if (a.Ch == U' ') return (a.Attr & 0x70) == (b.Attr & 0x70);
  return a.Attr == b.Attr;
}

void SetAttr(uint8_t attr) {
  if (attr_known && attr == term_attr) return;
  Put(caps.sgr0);
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  const bool bright = fg >= 8;
  if (caps.colors >= 8) {
    if (bright && caps.colors < 16) Put(caps.bold);
    if (caps.setaf != nullptr) Put(tiparm(caps.setaf, kAnsiColour[fg & 7] + (bright && caps.colors >= 16 ? 8 : 0)));
    if (caps.setab != nullptr) Put(tiparm(caps.setab, kAnsiColour[bg]));
  } else if (bright) {
    Put(caps.bold);
  }
  if ((attr & Blink) != 0) Put(caps.blink);
  term_attr = attr;
  attr_known = true;
}

void MoveTo(int x, int y) {
  if (cursor_known && term_cursor.X == x && term_cursor.Y == y) return;
  Put(tiparm(caps.cup, y - 1, x - 1));
  term_cursor = {x, y};
  cursor_known = true;
}

void Send() {
  if (out.empty()) return;
  WriteAll(tty, out);
  sent.Bytes += out.size();
  ++sent.Writes;
  out.clear();
}

// The last cell of the screen is left alone where writing it would scroll.
bool Writable(int x, int y) {
  return !(x == CurrentWidth && y == ScreenHeight && caps.am && !caps.xenl);
}

void SendCell(int x, int y) {
  const Cell& cell = CellAt(x, y);
  MoveTo(x, y);
  SetAttr(cell.Attr);
  AppendUtf8(out, cell.Ch);
  Shown(x, y) = cell;
  if (cell.Width == 2 && x < CurrentWidth) Shown(x + 1, y) = CellAt(x + 1, y);
  term_cursor.X += cell.Width;
  if (term_cursor.X > CurrentWidth) cursor_known = false;
}

void SendChangedCells() {
  for (int y = 1; y <= ScreenHeight; ++y) {
    for (int x = 1; x <= CurrentWidth; ++x) {
      if (LooksSame(CellAt(x, y), Shown(x, y))) continue;
      // A changed right half is sent with its left half.
      int from = x;
      if (CellAt(x, y).Width == 0 && x > 1) from = x - 1;
      if (!Writable(from, y)) continue;
      SendCell(from, y);
      if (CellAt(from, y).Width == 2) x = from + 1;
    }
  }
}

void ForgetTerminalState() {
  shown.assign(shown.size(), kUnknown);
  cursor_known = false;
  attr_known = false;
  region_known = false;
}

void SetRegion(int top, int bottom) {
  if (caps.csr == nullptr) return;
  if (region_known && region_top == top && region_bottom == bottom) return;
  Put(tiparm(caps.csr, top - 1, bottom - 1));
  region_top = top;
  region_bottom = bottom;
  region_known = true;
  // Setting a scroll region moves the cursor on most terminals.
  cursor_known = false;
}

void ResetRegion() {
  if (region_known && region_top == 1 && region_bottom == ScreenHeight) return;
  SetRegion(1, ScreenHeight);
}

// Cells beside the window alike on every row of it, so that moving the rows
// of a scroll region up leaves them as they were.
bool SidesAlike(ScreenPoint min, ScreenPoint max) {
  for (int y = min.Y + 1; y <= max.Y; ++y) {
    for (int x = 1; x <= CurrentWidth; ++x) {
      if (x >= min.X && x <= max.X) continue;
      if (!LooksSame(Shown(x, y), Shown(x, min.Y))) return false;
    }
  }
  return true;
}

void BuildSignalReset() {
  std::string saved;
  saved.swap(out);
  if (caps.csr != nullptr) Put(tiparm(caps.csr, 0, ScreenHeight - 1));
  Put(tiparm(caps.cup, ScreenHeight - 1, 0));
  Put(caps.sgr0);
  SetSignalResetBytes(out.data(), out.size());
  out.swap(saved);
}

bool TerminalSize(int& width, int& height) {
  struct winsize size = {};
  if (ioctl(tty, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    width = size.ws_col;
    height = size.ws_row;
    return true;
  }
  width = tigetnum("cols");
  height = tigetnum("lines");
  return width > 0 && height > 0;
}

}  // namespace

bool OpenTerminal(int& width, int& height) {
  if (isatty(tty) == 0) return false;
  int status = 0;
  if (setupterm(nullptr, tty, &status) != 0) return false;
  caps.cup = StringCap("cup");
  if (caps.cup == nullptr) return false;
  if (!TerminalSize(width, height) || width < 80 || height < 24) return false;
  caps.sgr0 = StringCap("sgr0");
  caps.setaf = StringCap("setaf");
  caps.setab = StringCap("setab");
  caps.bold = StringCap("bold");
  caps.blink = StringCap("blink");
  caps.csr = StringCap("csr");
  caps.ind = StringCap("ind");
  caps.bel = StringCap("bel");
  caps.colors = tigetnum("colors");
  caps.am = tigetflag("am") > 0;
  caps.xenl = tigetflag("xenl") > 0;
  caps.bce = tigetflag("bce") > 0;
  return TakeTerminalModes(tty, TerminalUse::Panes, &repaint_needed);
}

void TerminalPassText(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const DisplayChar c = NextDisplayChar(text, pos, true);
    if (c.Control && c.Code == U'\a') {
      Put(caps.bel);
    } else if (c.Control) {
      out.push_back(static_cast<char>(c.Code));
    } else {
      AppendUtf8(out, c.Code);
    }
  }
}

void TerminalPassLineEnd() { out += "\r\n"; }

void TerminalTakeOver(bool wholeScreenClear) {
  Send();
  took_over = true;
  const size_t count = CellCount();
  // Until the model has cleared it, the screen is taken to hold what the
  // model holds, so that nothing else is drawn over.
  shown.assign(count, Cell{U' ', TextAttr, 1});
  if (wholeScreenClear) shown.assign(count, kUnknown);
  cursor_known = false;
  attr_known = false;
  region_top = 1;
  region_bottom = ScreenHeight;
  BuildSignalReset();
}

void TerminalWindowScrolled(ScreenPoint min, ScreenPoint max, uint8_t attr) {
  if (!took_over || caps.ind == nullptr || repaint_needed != 0) return;
  const bool whole_height = min.Y == 1 && max.Y == ScreenHeight;
  if (caps.csr == nullptr && !whole_height) return;
  if (!SidesAlike(min, max)) return;
  SetRegion(min.Y, max.Y);
  MoveTo(1, max.Y);
  SetAttr(attr);
  Put(caps.ind);
  for (int y = min.Y; y < max.Y; ++y) {
    for (int x = 1; x <= CurrentWidth; ++x) Shown(x, y) = Shown(x, y + 1);
  }
  for (int x = 1; x <= CurrentWidth; ++x) Shown(x, max.Y) = caps.bce ? Cell{U' ', attr, 1} : kUnknown;
}

void TerminalBeep() { beep_pending = true; }

bool TerminalShowsModel() { return took_over; }

bool TerminalNeedsRepaint() { return repaint_needed != 0; }

void TerminalFlush() {
  if (took_over && !tidied) {
    if (repaint_needed != 0) {
      repaint_needed = 0;
      ForgetTerminalState();
    }
    SendChangedCells();
    if (beep_pending) Put(caps.bel);
    MoveTo(Cursor.X, Cursor.Y);
  } else if (beep_pending) {
    Put(caps.bel);
  }
  beep_pending = false;
  Send();
}

void TerminalTidyUp() {
  if (tidied) return;
  TerminalFlush();
  tidied = true;
  if (took_over) {
    ResetRegion();
    Put(caps.sgr0);
    attr_known = false;
    cursor_known = false;
    MoveTo(Cursor.X, Cursor.Y);
  }
  Send();
  GiveBackTerminalModes();
}

TerminalCounts TerminalSent() { return sent; }
