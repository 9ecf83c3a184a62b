// SPDX-License-Identifier: MIT
#include "screen/terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>

// The low-level terminfo interface only: no curses screen is set up.
#include <term.h>

#include "runtime/clock.h"
#include "runtime/run_guard.h"
#include "runtime/signal_marks.h"
#include "runtime/stop.h"
#include "runtime/write_all.h"
#include "screen/encoding.h"
#include "screen/ending_reset.h"
#include "screen/glyph.h"
#include "screen/pacing.h"
#include "screen/renderer.h"
#include "screen/terminal_caps.h"
#include "screen/terminal_modes.h"
#include "screen/terminal_signals.h"
#include "screen/terminal_state.h"

namespace {

// The shortest time between two updates while the model changes.
constexpr int64_t kFrameNanoseconds = 15'000'000;
// The terminal is the one on standard output.
constexpr int kTty = STDOUT_FILENO;

// Where the terminal is in its life.
enum class TerminalStage {
  Passing,  // text goes to the terminal's cursor as it comes
  Showing,  // the model is shown
  Tidied,   // given back: nothing more is drawn
};

// The terminal as this layer keeps it: its capabilities, what it shows, and
// the update being prepared.
struct Terminal {
  TerminalCaps Caps = {};
  TerminalState State;
  TerminalStage Stage = TerminalStage::Passing;
  bool Pending = false;
  bool Beep = false;
  bool ClearFirst = false;
  ScrollHint Hint = {};
  int64_t LastUpdate = INT64_MIN / 2;
  // When the frame check looks at the clock (FrameDue).
  Pace FramePace;
  std::string Out;
  TerminalCounts Sent = {0, 0};
};

Terminal terminal;

bool Showing() { return terminal.Stage == TerminalStage::Showing; }

// In the main flow only: the bytes a signal's ending sends to give the
// terminal back, for its size now. Where room for them cannot be had, the
// scroll region's reset, the one that can be long, is left out.
void BuildSignalReset() {
  std::string reset;
  RenderSignalReset(terminal.Caps, terminal.State.Height, reset);
  if (KeepEndingReset(reset)) return;
  TerminalCaps without_region = terminal.Caps;
  without_region.csr = nullptr;
  reset.clear();
  RenderSignalReset(without_region, terminal.State.Height, reset);
  KeepEndingReset(reset);
}

bool ReadTerminalSize(int& width, int& height) {
  struct winsize size = {};
  if (ioctl(kTty, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    width = size.ws_col;
    height = size.ws_row;
    return true;
  }
  return false;
}

// After a resize: what the terminal shows is forgotten, and the model is
// drawn again in full over a cleared screen.
void FollowResize() {
  TakeMark(SIGWINCH);
  int width = terminal.State.Width;
  int height = terminal.State.Height;
  if (!ReadTerminalSize(width, height) ||
      (width == terminal.State.Width && height == terminal.State.Height))
    return;
  terminal.State.Width = width;
  terminal.State.Height = height;
  if (terminal.Stage == TerminalStage::Passing) return;
  ForgetShown(terminal.State);
  terminal.ClearFirst = true;
  BuildSignalReset();
}

// Writes what is to be sent. The write waits for as long as the terminal
// does not take it (a terminal held with Ctrl-S): a wait the signal thread
// ends the run in should a signal come meanwhile.
void Send() {
  if (terminal.Out.empty()) return;
  WriteAll(kTty, terminal.Out);
  terminal.Sent.Bytes += terminal.Out.size();
  ++terminal.Sent.Writes;
  terminal.Out.clear();
}

void NoteUpdatePending() {
  if (Showing()) terminal.Pending = true;
}

// One update: the model as the terminal is to show it, in one write call.
// After a continue the size is read as after a resize: a stopped job is not
// sent the SIGWINCH of a resize made meanwhile.
void Update() {
  if (MarkPending(SIGWINCH) || RedrawPending()) FollowResize();
  if (Showing()) {
    terminal.Pending = false;
    if (TakeRedraw()) {
      ForgetShown(terminal.State);
      terminal.ClearFirst = true;
    }
    const RenderHint hint = {terminal.Hint, terminal.ClearFirst, terminal.Beep};
    terminal.ClearFirst = false;
    terminal.Hint = {};
    RenderUpdate(terminal.Caps, terminal.State, CurrentModel(), hint, terminal.Out);
    terminal.LastUpdate = MonotonicNanoseconds();
  } else if (terminal.Beep) {
    AppendSequence(terminal.Caps, terminal.Out, terminal.Caps.bel);
  }
  terminal.Beep = false;
  Send();
}

// Whether a frame has passed since the last update, the clock looked at as
// pacing.h says: a fast list calls this after every line.
bool FrameDue() {
  return ClockDue(terminal.FramePace) &&
         MonotonicNanoseconds() - terminal.LastUpdate >= kFrameNanoseconds;
}

// True while setupterm runs. The terminfo library ends the process with
// exit(1) when its memory runs out as it loads the entry (it says "Out of
// memory" on standard error); that exit is turned into the run-time stop for
// memory by an exit handler of the C library registered before the first
// call. Any other failure setupterm reports in its status.
bool loading_entry = false;

// The C library's exit handler: an exit during setupterm ends as the
// run-time stop for memory (which ends the process with _exit).
void EndLoadingEntry() {
  if (loading_entry)
    RunTimeStop(static_cast<int16_t>(kOutOfMemoryCode), PlaceOf(__FILE__, __LINE__));
}

// setupterm for the terminal, its exit on running out of memory taken as
// the run-time stop for memory.
bool LoadEntry() {
  static const bool registered = std::atexit(EndLoadingEntry) == 0;
  (void)registered;
  int status = 0;
  loading_entry = true;
  const bool loaded = setupterm(nullptr, kTty, &status) == 0;
  loading_entry = false;
  return loaded;
}

// Whether a line feed the terminal is sent also returns the carriage.
bool LineFeedReturnsCarriage() {
  struct termios modes = {};
  if (tcgetattr(kTty, &modes) != 0) return true;
  return (modes.c_oflag & OPOST) != 0 && (modes.c_oflag & ONLCR) != 0;
}

// The terminal's size, or the entry's where the terminal reports none (0 x
// 0, as serial consoles do): terminfo takes that from LINES and COLUMNS,
// which are bounded like the model, so that no size from the environment
// makes the renderer send or keep more than the model holds.
bool TerminalSize(int& width, int& height) {
  if (ReadTerminalSize(width, height)) return true;
  width = std::min<int>(columns, kMaxModelSide);
  height = std::min<int>(lines, kMaxModelSide);
  return width > 0 && height > 0;
}

}  // namespace

void ResetTerminal() { terminal = Terminal{}; }

bool OpenTerminal(int& width, int& height) {
  if (isatty(kTty) == 0) return false;
  if (!LoadEntry()) return false;
  ResetTerminal();
  if (!LoadTerminalCaps(terminal.Caps, kTty, LineFeedReturnsCarriage(),
                        TerminalEncoding == TextEncoding::Ascii)) {
    return false;
  }
  if (!TerminalSize(width, height) || width < 80 || height < 24) return false;
  terminal.State.Width = width;
  terminal.State.Height = height;
  width = std::min(width, kMaxModelSide);
  height = std::min(height, kMaxModelSide);
  return TakeTerminalForRun(kTty, TerminalUse::Panes);
}

void TerminalPassText(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const DisplayChar c = NextDisplayChar(text, pos, true);
    if (c.Control && c.Code == U'\a') {
      AppendSequence(terminal.Caps, terminal.Out, terminal.Caps.bel);
    } else if (c.Control) {
      terminal.Out.push_back(static_cast<char>(c.Code));
    } else {
      AppendUtf8(terminal.Out, c.Code);
    }
  }
}

void TerminalPassLineEnd() { terminal.Out += "\r\n"; }

void TerminalTakeOver(bool wholeScreenClear) {
  if (MarkPending(SIGWINCH)) FollowResize();
  Send();
  terminal.Stage = TerminalStage::Showing;
  TerminalState& state = terminal.State;
  state.CursorX = kUnknown;
  state.CursorY = kUnknown;
  state.Attr = kUnknown;
  BuildSignalReset();
  // The alternate character set the frames are drawn in, enabled where the
  // entry says how.
  if (terminal.Caps.FrameInAcs) AppendSequence(terminal.Caps, terminal.Out, terminal.Caps.enacs);
  if (wholeScreenClear) {
    RenderScrollback(terminal.Caps, state, CurrentModel(), TextAttr, terminal.Out);
  } else {
    // Until the model has cleared it, the screen is taken to hold what the
    // model holds, so that nothing else is drawn over.
    FillShown(state, CurrentWidth, ScreenHeight, Cell{U' ', TextAttr, 1, 0});
    state.RegionTop = 1;
    state.RegionBottom = state.Height;
  }
  NoteUpdatePending();
}

void TerminalWindowScrolled(ScreenPoint min, ScreenPoint max, uint8_t) {
  if (terminal.Stage == TerminalStage::Passing) return;
  ScrollHint& hint = terminal.Hint;
  if (hint.Count == 0) {
    hint = {min, max, 1, false};
  } else {
    ++hint.Count;
    if (hint.Min.X != min.X || hint.Min.Y != min.Y || hint.Max.X != max.X || hint.Max.Y != max.Y) {
      hint.Mixed = true;
    }
  }
  NoteUpdatePending();
}

void TerminalBeep() {
  terminal.Beep = true;
  NoteUpdatePending();
}

void TerminalDrawn(bool atOnce) {
  NoteUpdatePending();
  if (atOnce || MonotonicNanoseconds() - terminal.LastUpdate >= kFrameNanoseconds) Update();
}

void TerminalStatementEnd() {
  NoteUpdatePending();
  // A resize or a redraw is left to the checkpoint that follows, which looks
  // for them in any case.
  if (terminal.Stage == TerminalStage::Passing) Update();
}

void TerminalCheckpoint() {
  if (MarkPending(SIGWINCH) || RedrawPending() || (terminal.Pending && FrameDue())) Update();
}

bool TerminalShowsModel() { return terminal.Stage != TerminalStage::Passing; }

void TerminalFlush() { Update(); }

void TerminalCatchUp() {
  if (terminal.Pending || terminal.Beep || !terminal.Out.empty() || MarkPending(SIGWINCH) ||
      RedrawPending()) {
    Update();
  }
}

void TerminalTidyUp() {
  if (terminal.Stage == TerminalStage::Tidied) return;
  Update();
  const bool showing = Showing();
  terminal.Stage = TerminalStage::Tidied;
  if (showing) {
    // Read again whether or not a SIGWINCH came: it may have been ignored
    // or blocked when the program started.
    FollowResize();
    RenderTidyUp(terminal.Caps, terminal.State, CurrentModel(), terminal.Out);
  }
  Send();
  GiveBackTerminalModes();
}

TerminalCounts TerminalSent() { return terminal.Sent; }
