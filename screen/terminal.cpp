#include "screen/terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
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
// The shortest time between two updates while the model changes.
constexpr int64_t kFrameNanoseconds = 15'000'000;
// A cost no sequence reaches: the option is not available.
constexpr size_t kNever = static_cast<size_t>(1) << 30;
// Unchanged cells rewritten instead of a move: at most this many.
constexpr int kRewriteLimit = 8;
// Line feeds or single steps up or left used instead of a parametrised move.
constexpr int kStepLimit = 4;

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
  const char* cr;
  const char* cuf;
  const char* cuf1;
  const char* cub1;
  const char* cud1;
  const char* cuu1;
  const char* hpa;
  const char* vpa;
  const char* el;
  const char* ech;
  const char* sc;
  const char* rc;
  const char* clear;
  int colors;
  bool am;
  bool xenl;
  bool bce;
};

Capabilities caps = {};
int tty = STDOUT_FILENO;

// A run of scrolls of one window that an update has yet to show.
struct ScrollHint {
  ScreenPoint Min;
  ScreenPoint Max;
  int Count;       // scrolls since the last update; 0 none
  bool Mixed;      // more than one window scrolled: shown by the cells alone
};

// Everything the renderer knows of the terminal and of the update it is
// preparing. Positions count from 1; a cursor row or column of 0 is unknown.
struct Renderer {
  // The terminal's size, which may differ from the model's after a resize.
  int Width = 0;
  int Height = 0;
  // What the terminal shows of the model, cell by cell (the model's size).
  std::vector<Cell> Shown;
  bool TookOver = false;
  bool Tidied = false;
  // A line feed sent also returns the carriage (the terminal's output
  // processing adds a CR), and then costs two bytes.
  bool LineFeedReturns = true;
  // The terminal's cursor and the attribute it writes in.
  int CursorX = 0;
  int CursorY = 0;
  bool AttrKnown = false;
  uint8_t Attr = 0;
  // The position and attribute the terminal keeps for a restore.
  bool Saved = false;
  int SavedX = 0;
  int SavedY = 0;
  uint8_t SavedAttr = 0;
  // The scroll region's rows; 0 when not known.
  int RegionTop = 0;
  int RegionBottom = 0;
  // The update being prepared.
  bool Pending = false;
  bool Beep = false;
  bool ClearFirst = false;
  ScrollHint Hint = {};
  int64_t LastUpdate = INT64_MIN / 2;
  std::string Out;
  TerminalCounts Sent = {0, 0};
};

Renderer render;

// What the signal handlers read or set, apart from the renderer (the bytes
// that give the terminal back are kept by the terminal's modes).
volatile std::sig_atomic_t repaint_needed = 0;
volatile std::sig_atomic_t resized = 0;
// Set while the model holds changes the terminal has not been sent or while
// they are being written; a handler then leaves the signal for later.
volatile std::sig_atomic_t screen_busy = 0;
volatile std::sig_atomic_t deferred_signal = 0;

// PC colour order (blue 1, cyan 3, red 4, brown 6) to the terminal's.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void ResetRenderer() { render = Renderer{}; }

const char* StringCap(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
  return value;
}

int AppendByte(int byte) {
  render.Out.push_back(static_cast<char>(byte));
  return byte;
}

void Put(const char* sequence) {
  if (sequence != nullptr) tputs(sequence, 1, AppendByte);
}

// A sequence with one or two parameters, or null without the capability.
const char* Param(const char* cap, int a) { return cap != nullptr ? tiparm(cap, a) : nullptr; }
const char* Param(const char* cap, int a, int b) { return cap != nullptr ? tiparm(cap, a, b) : nullptr; }

bool IsLineFeed(const char* cap) { return cap != nullptr && std::strcmp(cap, "\n") == 0; }

// The bytes the terminal receives for a sequence.
size_t Cost(const char* sequence) {
  if (sequence == nullptr) return kNever;
  return IsLineFeed(sequence) && render.LineFeedReturns ? 2 : std::strlen(sequence);
}

int64_t Now() {
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int VisibleWidth() { return std::min(CurrentWidth, render.Width); }
int VisibleHeight() { return std::min(ScreenHeight, render.Height); }

Cell& Shown(int x, int y) { return render.Shown[CellIndex(x, y)]; }

// What a blank shows of its attribute: the background, and blink, which
// some terminals show on a blank as a bright background.
uint8_t BlankLook(uint8_t attr) { return attr & 0xF0; }

// Blanks look alike whatever their foreground.
bool LooksSame(const Cell& a, const Cell& b) {
  if (a.Ch != b.Ch || a.Width != b.Width) return false;
  if (a.Ch == U' ') return BlankLook(a.Attr) == BlankLook(b.Attr);
  return a.Attr == b.Attr;
}

// ---- Attributes ----

// An attribute as the terminal's settings: colour numbers (-1: the
// terminal's default), bold and blink.
struct Look {
  int Fg;
  int Bg;
  bool Bold;
  bool Blink;
};

Look LookOf(uint8_t attr) {
  const int fg = attr & 0x0F;
  const bool bright = fg >= 8;
  Look look = {-1, -1, false, (attr & Blink) != 0};
  if (caps.colors >= 8) {
    look.Fg = kAnsiColour[fg & 7] + (bright && caps.colors >= 16 ? 8 : 0);
    look.Bg = kAnsiColour[(attr >> 4) & 7];
    look.Bold = bright && caps.colors < 16;
  } else {
    look.Bold = bright;
  }
  if (caps.setaf == nullptr) look.Fg = -1;
  if (caps.setab == nullptr) look.Bg = -1;
  return look;
}

// Sends only the settings that differ; everything anew after sgr0 where bold
// or blink must go off.
void SetAttr(uint8_t attr) {
  if (render.AttrKnown && attr == render.Attr) return;
  const Look want = LookOf(attr);
  Look have = LookOf(render.Attr);
  if (!render.AttrKnown || (have.Bold && !want.Bold) || (have.Blink && !want.Blink)) {
    Put(caps.sgr0);
    have = {-1, -1, false, false};
  }
  if (want.Bold && !have.Bold) Put(caps.bold);
  if (want.Blink && !have.Blink) Put(caps.blink);
  if (want.Fg != have.Fg) Put(Param(caps.setaf, want.Fg));
  if (want.Bg != have.Bg) Put(Param(caps.setab, want.Bg));
  render.Attr = attr;
  render.AttrKnown = true;
}

void SetDefaultAttr() {
  Put(caps.sgr0);
  render.AttrKnown = false;
}

// ---- Cursor movement ----

bool RegionKnown() { return render.RegionTop != 0; }

bool InRegion(int y) { return RegionKnown() && y >= render.RegionTop && y <= render.RegionBottom; }

// The last column of a row the terminal scrolls when written, where the
// cursor wraps at once (automatic margins without the delayed wrap).
bool Writable(int lastColumn, int y) {
  if (!(lastColumn == render.Width && caps.am && !caps.xenl)) return true;
  return y != render.Height && !(InRegion(y) && y == render.RegionBottom);
}

// The cells from column `from` up to `to` on row y written again as the
// terminal shows them, in the current attribute: their bytes, or kNever.
size_t RewriteCost(int from, int to, int y) {
  if (to - from > kRewriteLimit || !render.AttrKnown || to - 1 > VisibleWidth() || y > VisibleHeight()) {
    return kNever;
  }
  size_t bytes = 0;
  for (int x = from; x < to; ++x) {
    const Cell& cell = Shown(x, y);
    if (cell.Width != 1 || cell.Ch == kUnknown.Ch || !Writable(x, y)) return kNever;
    const bool blank_alike = cell.Ch == U' ' && BlankLook(cell.Attr) == BlankLook(render.Attr);
    if (cell.Attr != render.Attr && !blank_alike) return kNever;
    bytes += cell.Ch < 0x80 ? 1 : cell.Ch < 0x800 ? 2 : cell.Ch < 0x10000 ? 3 : 4;
  }
  return bytes;
}

// From a known column `from` rightwards to column x on row y.
size_t ForwardCost(int from, int x, int y, bool emit) {
  if (from == x) return 0;
  const int dx = x - from;
  const size_t step = dx == 1 ? Cost(caps.cuf1) : kNever;
  const size_t parm = Cost(Param(caps.cuf, dx));
  const size_t rewrite = RewriteCost(from, x, y);
  const size_t best = std::min({step, parm, rewrite});
  if (emit && best < kNever) {
    if (best == rewrite) {
      for (int cx = from; cx < x; ++cx) AppendUtf8(render.Out, Shown(cx, y).Ch);
    } else if (best == step) {
      Put(caps.cuf1);
    } else {
      Put(Param(caps.cuf, dx));
    }
  }
  return best;
}

// From column `from` (0: unknown) to column x, staying on row y.
size_t HorizontalCost(int from, int x, int y, bool emit) {
  if (from == x) return 0;
  const size_t absolute = Cost(Param(caps.hpa, x - 1));
  const size_t forward_cost = x > 1 ? ForwardCost(1, x, y, false) : 0;
  const size_t home = caps.cr != nullptr && forward_cost < kNever ? Cost(caps.cr) + forward_cost : kNever;
  size_t right = kNever;
  size_t left = kNever;
  if (from > 0 && x > from) right = ForwardCost(from, x, y, false);
  if (from > 0 && x < from && from - x <= kStepLimit && caps.cub1 != nullptr) {
    left = Cost(caps.cub1) * static_cast<size_t>(from - x);
  }
  const size_t best = std::min({absolute, home, right, left});
  if (!emit || best >= kNever) return best;
  if (best == right) {
    ForwardCost(from, x, y, true);
  } else if (best == left) {
    for (int i = x; i < from; ++i) Put(caps.cub1);
  } else if (best == home) {
    Put(caps.cr);
    ForwardCost(1, x, y, true);
  } else {
    Put(Param(caps.hpa, x - 1));
  }
  return best;
}

// From row `from` to row y; column holds the column before and after the
// move (0: unknown). Relative moves stay inside the scroll region.
size_t VerticalCost(int from, int y, int& column, bool emit) {
  if (from == y) return 0;
  const size_t absolute = Cost(Param(caps.vpa, y - 1));
  size_t relative = kNever;
  const char* step = y > from ? caps.cud1 : caps.cuu1;
  const int dy = y > from ? y - from : from - y;
  if (step != nullptr && dy <= kStepLimit && InRegion(from) && InRegion(y)) {
    relative = Cost(step) * static_cast<size_t>(dy);
  }
  const size_t best = std::min(absolute, relative);
  if (best == relative && relative < kNever) {
    if (emit) {
      for (int i = 0; i < dy; ++i) Put(step);
    }
    if (IsLineFeed(step)) column = render.LineFeedReturns ? 1 : column;
  } else if (emit && best < kNever) {
    Put(Param(caps.vpa, y - 1));
  }
  return best;
}

// Moves the cursor: from where it is, from the kept position, or absolutely,
// whichever sends least.
void MoveTo(int x, int y) {
  if (render.CursorX == x && render.CursorY == y) return;
  enum { kAbsolute, kRelative, kRestore } plan = kAbsolute;
  size_t best = Cost(Param(caps.cup, y - 1, x - 1));
  if (render.CursorY != 0) {
    int column = render.CursorX;
    const size_t vertical = VerticalCost(render.CursorY, y, column, false);
    const size_t cost = vertical < kNever ? vertical + HorizontalCost(column, x, y, false) : kNever;
    if (cost < best) {
      best = cost;
      plan = kRelative;
    }
  }
  const bool restore_keeps_attr = !render.AttrKnown || render.Attr == render.SavedAttr;
  if (render.Saved && caps.rc != nullptr && restore_keeps_attr) {
    int column = render.SavedX;
    const size_t vertical = VerticalCost(render.SavedY, y, column, false);
    const size_t cost =
        vertical < kNever ? Cost(caps.rc) + vertical + HorizontalCost(column, x, y, false) : kNever;
    if (cost < best) {
      best = cost;
      plan = kRestore;
    }
  }
  if (plan == kAbsolute) {
    Put(Param(caps.cup, y - 1, x - 1));
  } else {
    int column = render.CursorX;
    int row = render.CursorY;
    if (plan == kRestore) {
      Put(caps.rc);
      column = render.SavedX;
      row = render.SavedY;
    }
    VerticalCost(row, y, column, true);
    HorizontalCost(column, x, y, true);
  }
  render.CursorX = x;
  render.CursorY = y;
}

// The terminal keeps the cursor's position and attribute, so that a move
// back to it after the scroll region has been set costs a restore.
void KeepCursor() {
  if (caps.sc == nullptr || caps.rc == nullptr || render.CursorX == 0 || render.CursorY == 0 ||
      !render.AttrKnown) {
    return;
  }
  if (render.Saved && render.SavedX == render.CursorX && render.SavedY == render.CursorY &&
      render.SavedAttr == render.Attr) {
    return;
  }
  Put(caps.sc);
  render.Saved = true;
  render.SavedX = render.CursorX;
  render.SavedY = render.CursorY;
  render.SavedAttr = render.Attr;
}

void SetRegion(int top, int bottom) {
  if (caps.csr == nullptr) return;
  if (render.RegionTop == top && render.RegionBottom == bottom) return;
  Put(Param(caps.csr, top - 1, bottom - 1));
  render.RegionTop = top;
  render.RegionBottom = bottom;
  // Setting a scroll region moves the cursor on most terminals.
  render.CursorX = 0;
  render.CursorY = 0;
}

void ResetRegion() { SetRegion(1, render.Height); }

// ---- Cells ----

// The cursor after a character of `width` cells written at column x.
void Advance(int x, int width) {
  const int next = x + width;
  if (next <= render.Width) {
    render.CursorX = next;
  } else if (!caps.am) {
    render.CursorX = render.Width;
  } else if (caps.xenl) {
    // The wrap is pending: the column depends on the terminal.
    render.CursorX = 0;
  } else {
    render.CursorX = 1;
    ++render.CursorY;
  }
}

// Sends the model's cell at (x, from) to the terminal's row `to`.
void SendCell(int x, int from, int to) {
  const Cell& cell = CellAt(x, from);
  MoveTo(x, to);
  const bool blank_alike = cell.Ch == U' ' && render.AttrKnown && BlankLook(cell.Attr) == BlankLook(render.Attr);
  if (!blank_alike) SetAttr(cell.Attr);
  AppendUtf8(render.Out, cell.Ch);
  Shown(x, to) = cell;
  if (cell.Width == 2) Shown(x + 1, to) = CellAt(x + 1, from);
  Advance(x, cell.Width);
}

bool BlankIn(const Cell& cell, uint8_t look) {
  return cell.Ch == U' ' && cell.Width == 1 && BlankLook(cell.Attr) == look;
}

// Erases keep the background set where the terminal says so, and always
// where no background is ever set.
bool ErasesKeepBackground() { return caps.bce || caps.setab == nullptr || caps.colors < 8; }

// A run of blanks from column x sent as one erase where that is shorter;
// gives the run's last column, or 0 when the cells are to be written (and
// the run's last column in `declined`, so that it is not weighed again).
int EraseRun(int x, int from, int to, int& declined) {
  const Cell& first = CellAt(x, from);
  if (!ErasesKeepBackground() || !BlankIn(first, BlankLook(first.Attr))) return 0;
  const int width = VisibleWidth();
  int last = x;
  int changed = 0;
  while (true) {
    if (!LooksSame(CellAt(last, from), Shown(last, to))) ++changed;
    if (last + 1 > width || !BlankIn(CellAt(last + 1, from), BlankLook(first.Attr))) break;
    ++last;
  }
  const char* sequence = nullptr;
  if (last == render.Width && Cost(caps.el) < static_cast<size_t>(changed)) {
    sequence = caps.el;
  } else if (caps.ech != nullptr && Cost(Param(caps.ech, last - x + 1)) < static_cast<size_t>(changed)) {
    sequence = caps.ech;
  }
  if (sequence == nullptr) {
    declined = last;
    return 0;
  }
  MoveTo(x, to);
  if (!render.AttrKnown || BlankLook(render.Attr) != BlankLook(first.Attr)) SetAttr(first.Attr);
  Put(sequence == caps.el ? caps.el : Param(caps.ech, last - x + 1));
  for (int cx = x; cx <= last; ++cx) Shown(cx, to) = Cell{U' ', render.Attr, 1};
  return last;
}

// Sends the cells of the model's row `from` that the terminal's row `to`
// does not show.
void SendRow(int from, int to) {
  const int width = VisibleWidth();
  int declined = 0;
  for (int x = 1; x <= width; ++x) {
    if (LooksSame(CellAt(x, from), Shown(x, to))) continue;
    // A changed right half is sent with its left half.
    const int start = CellAt(x, from).Width == 0 && x > 1 ? x - 1 : x;
    const Cell& cell = CellAt(start, from);
    const int last = start + cell.Width - 1;
    if (last > width || !Writable(last, to)) continue;
    const int erased = start > declined ? EraseRun(start, from, to, declined) : 0;
    if (erased > 0) {
      x = erased;
      continue;
    }
    SendCell(start, from, to);
    x = std::max(x, last);
  }
}

void SendChangedCells() {
  const int height = VisibleHeight();
  for (int y = 1; y <= height; ++y) SendRow(y, y);
}

// ---- Scrolling ----

// Cells beside the window alike on every row of it, so that moving the rows
// of a scroll region up leaves them as they were.
bool SidesAlike(ScreenPoint min, ScreenPoint max, int top, int bottom) {
  const int width = VisibleWidth();
  for (int y = top + 1; y <= bottom; ++y) {
    for (int x = 1; x <= width; ++x) {
      if (x >= min.X && x <= max.X) continue;
      if (!LooksSame(Shown(x, y), Shown(x, top))) return false;
    }
  }
  return true;
}

// Shows the scrolls of the hint as scrolls of the terminal's rows: the rows
// that stay are sent where they are before the scroll, then the region
// scrolls. True when a scroll region was set for it.
bool ScrollAsHinted() {
  const ScrollHint hint = render.Hint;
  if (hint.Count == 0 || hint.Mixed || caps.ind == nullptr) return false;
  const int top = hint.Min.Y;
  const int bottom = std::min(hint.Max.Y, VisibleHeight());
  const int count = hint.Count;
  if (bottom - top + 1 < 2 || count >= bottom - top + 1) return false;
  const bool whole_height = top == 1 && bottom == render.Height;
  if (!whole_height && caps.csr == nullptr) return false;
  if (!SidesAlike(hint.Min, hint.Max, top, bottom)) return false;
  if (!whole_height) {
    KeepCursor();
    SetRegion(top, bottom);
  } else if (!RegionKnown() || render.RegionTop != 1 || render.RegionBottom != render.Height) {
    ResetRegion();
  }
  for (int y = top; y <= bottom - count; ++y) SendRow(y, y + count);
  // Any column of the region's last row will do for a scroll.
  if (render.CursorY != bottom) MoveTo(render.CursorX > 0 ? render.CursorX : 1, bottom);
  for (int i = 0; i < count; ++i) Put(caps.ind);
  if (IsLineFeed(caps.ind) && render.LineFeedReturns) render.CursorX = 1;
  const int width = VisibleWidth();
  for (int y = top; y <= bottom - count; ++y) {
    std::copy_n(&Shown(1, y + count), width, &Shown(1, y));
  }
  const Cell fresh = caps.bce && render.AttrKnown ? Cell{U' ', render.Attr, 1} : kUnknown;
  for (int y = bottom - count + 1; y <= bottom; ++y) std::fill_n(&Shown(1, y), width, fresh);
  return !whole_height;
}

// ---- Updates ----

// In the main flow only: the bytes a signal handler sends to give the
// terminal back, for its size now.
void BuildSignalReset() {
  std::string saved;
  saved.swap(render.Out);
  if (caps.csr != nullptr) Put(Param(caps.csr, 0, render.Height - 1));
  Put(Param(caps.cup, render.Height - 1, 0));
  Put(caps.sgr0);
  SetSignalResetBytes(render.Out.data(), render.Out.size());
  render.Out.swap(saved);
}

void ForgetTerminalState() {
  render.Shown.assign(render.Shown.size(), kUnknown);
  render.CursorX = 0;
  render.CursorY = 0;
  render.AttrKnown = false;
  render.Saved = false;
  render.RegionTop = 0;
  render.RegionBottom = 0;
}

bool ReadTerminalSize(int& width, int& height) {
  struct winsize size = {};
  if (ioctl(tty, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    width = size.ws_col;
    height = size.ws_row;
    return true;
  }
  return false;
}

// After a resize: what the terminal shows is forgotten, and the model is
// drawn again in full over a cleared screen.
void FollowResize() {
  resized = 0;
  int width = render.Width;
  int height = render.Height;
  if (!ReadTerminalSize(width, height) || (width == render.Width && height == render.Height)) return;
  render.Width = width;
  render.Height = height;
  if (!render.TookOver) return;
  ForgetTerminalState();
  render.ClearFirst = true;
  BuildSignalReset();
}

void RaiseDeferredSignal() {
  if (deferred_signal == 0 || screen_busy != 0) return;
  const int sig = deferred_signal;
  deferred_signal = 0;
  raise(sig);
}

void Send() {
  if (!render.Out.empty()) {
    screen_busy = 1;
    WriteAll(tty, render.Out);
    render.Sent.Bytes += render.Out.size();
    ++render.Sent.Writes;
    render.Out.clear();
  }
  screen_busy = render.Pending ? 1 : 0;
  RaiseDeferredSignal();
}

void MarkPending() {
  if (!render.TookOver || render.Tidied) return;
  render.Pending = true;
  screen_busy = 1;
}

// The model's cursor, or the terminal's bottom row where the terminal does
// not reach it.
ScreenPoint ParkingPlace() {
  if (Cursor.X <= render.Width && Cursor.Y <= render.Height) return Cursor;
  return {1, render.Height};
}

// One update: the model as the terminal is to show it, in one write call.
// After a continue the size is read as after a resize: a stopped job is not
// sent the SIGWINCH of a resize made meanwhile.
void Update() {
  if (resized != 0 || repaint_needed != 0) FollowResize();
  if (render.TookOver && !render.Tidied) {
    render.Pending = false;
    if (repaint_needed != 0) {
      repaint_needed = 0;
      ForgetTerminalState();
      render.ClearFirst = true;
    }
    if (render.ClearFirst) {
      render.ClearFirst = false;
      render.Hint = {};
      SetDefaultAttr();
      if (caps.clear != nullptr) Put(caps.clear);
      render.CursorX = 0;
      render.CursorY = 0;
    }
    if (!RegionKnown()) ResetRegion();
    const bool region_used = ScrollAsHinted();
    render.Hint = {};
    SendChangedCells();
    if (region_used) {
      // Reset at the end of every update that set it, so that a process
      // killed between updates leaves a whole-screen region behind.
      ResetRegion();
      SendChangedCells();
    }
    if (render.Beep) Put(caps.bel);
    const ScreenPoint park = ParkingPlace();
    MoveTo(park.X, park.Y);
    render.LastUpdate = Now();
  } else if (render.Beep) {
    Put(caps.bel);
  }
  render.Beep = false;
  Send();
}

bool FrameDue() { return Now() - render.LastUpdate >= kFrameNanoseconds; }

// Lines written before the first whole-screen clear go into the terminal's
// scrollback: line feeds on its bottom row move every row out.
void ScrollIntoScrollback() {
  ResetRegion();
  const bool model_covers = CurrentWidth == render.Width && ScreenHeight == render.Height;
  if (model_covers) {
    SetAttr(TextAttr);
  } else {
    SetDefaultAttr();
  }
  MoveTo(1, render.Height);
  const char* feed = caps.ind != nullptr ? caps.ind : "\n";
  for (int i = 0; i < render.Height; ++i) Put(feed);
  if (IsLineFeed(feed) && render.LineFeedReturns) render.CursorX = 1;
  // The new rows are blank in the attribute set, where erases keep it.
  const bool kept = model_covers && caps.bce && render.AttrKnown;
  render.Shown.assign(CellCount(), kept ? Cell{U' ', render.Attr, 1} : kUnknown);
}

// ---- Resizes ----

// A resize is only noted; the size is read where the screen is updated.
void OnResize(int) { resized = 1; }

// SIGWINCH is taken unless it was ignored when the program started.
void FollowResizes() {
  struct sigaction action = {};
  action.sa_handler = OnResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  struct sigaction found = {};
  if (sigaction(SIGWINCH, &action, &found) == 0 && found.sa_handler == SIG_IGN) {
    sigaction(SIGWINCH, &found, nullptr);
  }
}

void StopFollowingResizes() {
  struct sigaction found = {};
  if (sigaction(SIGWINCH, nullptr, &found) != 0 || found.sa_handler != OnResize) return;
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGWINCH, &action, nullptr);
}

// Whether a line feed the terminal is sent also returns the carriage.
bool LineFeedReturnsCarriage() {
  struct termios modes = {};
  if (tcgetattr(tty, &modes) != 0) return true;
  return (modes.c_oflag & OPOST) != 0 && (modes.c_oflag & ONLCR) != 0;
}

bool TerminalSize(int& width, int& height) {
  if (ReadTerminalSize(width, height)) return true;
  width = tigetnum("cols");
  height = tigetnum("lines");
  return width > 0 && height > 0;
}

void LoadCapabilities() {
  caps.sgr0 = StringCap("sgr0");
  caps.setaf = StringCap("setaf");
  caps.setab = StringCap("setab");
  caps.bold = StringCap("bold");
  caps.blink = StringCap("blink");
  caps.csr = StringCap("csr");
  caps.ind = StringCap("ind");
  caps.bel = StringCap("bel");
  caps.cr = StringCap("cr");
  caps.cuf = StringCap("cuf");
  caps.cuf1 = StringCap("cuf1");
  caps.cub1 = StringCap("cub1");
  caps.cud1 = StringCap("cud1");
  caps.cuu1 = StringCap("cuu1");
  caps.hpa = StringCap("hpa");
  caps.vpa = StringCap("vpa");
  caps.el = StringCap("el");
  caps.ech = StringCap("ech");
  caps.sc = StringCap("sc");
  caps.rc = StringCap("rc");
  caps.clear = StringCap("clear");
  caps.colors = tigetnum("colors");
  caps.am = tigetflag("am") > 0;
  caps.xenl = tigetflag("xenl") > 0;
  caps.bce = tigetflag("bce") > 0;
}

}  // namespace

bool OpenTerminal(int& width, int& height) {
  if (isatty(tty) == 0) return false;
  int status = 0;
  if (setupterm(nullptr, tty, &status) != 0) return false;
  ResetRenderer();
  caps = {};
  caps.cup = StringCap("cup");
  if (caps.cup == nullptr) return false;
  if (!TerminalSize(width, height) || width < 80 || height < 24) return false;
  LoadCapabilities();
  render.Width = width;
  render.Height = height;
  width = std::min(width, kMaxModelSide);
  height = std::min(height, kMaxModelSide);
  if (!TakeTerminalModes(tty, TerminalUse::Panes, &repaint_needed)) return false;
  HoldSignalsWhile(&screen_busy, &deferred_signal);
  render.LineFeedReturns = LineFeedReturnsCarriage();
  FollowResizes();
  return true;
}

void TerminalPassText(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const DisplayChar c = NextDisplayChar(text, pos, true);
    if (c.Control && c.Code == U'\a') {
      Put(caps.bel);
    } else if (c.Control) {
      render.Out.push_back(static_cast<char>(c.Code));
    } else {
      AppendUtf8(render.Out, c.Code);
    }
  }
}

void TerminalPassLineEnd() { render.Out += "\r\n"; }

void TerminalTakeOver(bool wholeScreenClear) {
  if (resized != 0) FollowResize();
  Send();
  render.TookOver = true;
  render.CursorX = 0;
  render.CursorY = 0;
  render.AttrKnown = false;
  BuildSignalReset();
  if (wholeScreenClear) {
    ScrollIntoScrollback();
  } else {
    // Until the model has cleared it, the screen is taken to hold what the
    // model holds, so that nothing else is drawn over.
    render.Shown.assign(CellCount(), Cell{U' ', TextAttr, 1});
    render.RegionTop = 1;
    render.RegionBottom = render.Height;
  }
  MarkPending();
}

void TerminalWindowScrolled(ScreenPoint min, ScreenPoint max, uint8_t) {
  if (!render.TookOver) return;
  ScrollHint& hint = render.Hint;
  if (hint.Count == 0) {
    hint = {min, max, 1, false};
  } else {
    ++hint.Count;
    if (hint.Min.X != min.X || hint.Min.Y != min.Y || hint.Max.X != max.X || hint.Max.Y != max.Y) {
      hint.Mixed = true;
    }
  }
  MarkPending();
}

void TerminalBeep() {
  render.Beep = true;
  MarkPending();
}

void TerminalDrawn(bool atOnce) {
  MarkPending();
  if (atOnce || deferred_signal != 0 || FrameDue()) Update();
}

void TerminalStatementEnd() {
  MarkPending();
  if (!render.TookOver || deferred_signal != 0 || resized != 0 || repaint_needed != 0 || FrameDue()) {
    Update();
  }
}

void TerminalBreakCheck() {
  if (resized != 0 || repaint_needed != 0 || deferred_signal != 0) {
    Update();
  } else if (render.Pending && FrameDue()) {
    Update();
  }
}

bool TerminalShowsModel() { return render.TookOver; }

void TerminalFlush() { Update(); }

void TerminalTidyUp() {
  if (render.Tidied) return;
  Update();
  render.Tidied = true;
  if (render.TookOver) {
    if (resized != 0 || repaint_needed != 0) FollowResize();
    // The region for the terminal's size now, whatever it was left at.
    render.RegionTop = 0;
    ResetRegion();
    const ScreenPoint park = ParkingPlace();
    MoveTo(park.X, park.Y);
    SetDefaultAttr();
  }
  Send();
  StopFollowingResizes();
  GiveBackTerminalModes();
  RaiseDeferredSignal();
}

TerminalCounts TerminalSent() { return render.Sent; }
