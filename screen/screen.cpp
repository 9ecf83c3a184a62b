// SPDX-License-Identifier: MIT
#include "screen/screen.h"

#include <unistd.h>

#include <csignal>
#include <string>

#include "runtime/break_key.h"
#include "runtime/output.h"
#include "runtime/record_file.h"
#include "runtime/stop.h"
#include "screen/glyph.h"
#include "screen/model.h"
#include "screen/plain.h"
#include "screen/signal_thread.h"
#include "screen/terminal.h"
#include "screen/terminal_modes.h"
#include "screen/writer.h"

namespace {

bool on_terminal = false;
ExitHandler previous_exit = nullptr;

void ScreenText(std::string_view text) {
  LeaveWait();
  if (TerminalShowsModel()) {
    WriteText(text);
  } else {
    TerminalPassText(text);
  }
}

// Before the model is shown, the text goes to the terminal's cursor as
// glyphs, which pass through as they are.
void ScreenOutside(std::string_view text) {
  LeaveWait();
  if (TerminalShowsModel()) {
    WriteOutsideText(text);
  } else {
    std::string shown;
    AppendGlyphText(shown, text);
    TerminalPassText(shown);
  }
}

void ScreenLineEnd() {
  LeaveWait();
  if (TerminalShowsModel()) {
    WriteLineEnd();
  } else {
    TerminalPassLineEnd();
  }
}

void ScreenEndStatement() {
  TerminalStatementEnd();
  CheckBreak();
}

void ScreenClose() {
  LeaveWait();
  TerminalFlush();
}

// Plain output's writer, each piece taken back from a wait first.
void GuardedPlainText(std::string_view text) {
  LeaveWait();
  PlainText(text);
}

void GuardedPlainLineEnd() {
  LeaveWait();
  PlainLineEnd();
}

void PlainStatementEnd() {
  LeaveWait();
  PlainEndStatement();
  CheckBreak();
}

void GuardedPlainClose() {
  LeaveWait();
  PlainClose();
}

// Before a read that may wait for the file: what the output holds and is
// due goes out first, so that it keeps up with a slow file; on a terminal,
// any update pending, so that the screen shows the model while the read
// waits. The wait is then left to the signal thread.
void CatchUpBeforeFileWait() {
  LeaveWait();
  if (on_terminal) {
    TerminalCatchUp();
  } else {
    PlainWriteDue();
  }
  EnterWait();
}

// The signal thread's ending while a read waits. The terminal then shows
// the model, the cursor where the model has it: the break's "^C" goes there.
void EndFromWait(int sig) {
  if (!on_terminal) PlainWriteHeldFromSignal(sig == SIGINT ? "^C\n" : nullptr);
  if (sig == SIGINT) EndAsBreak(on_terminal ? "^C" : nullptr, on_terminal ? 2 : 0);
  EndBySignal(sig);
  _exit(128 + sig);
}

void ScreenExit() {
  LeaveWait();
  ExitProc = previous_exit;
  if (on_terminal) {
    TerminalTidyUp();
  } else {
    GiveBackTerminalModes();
  }
}

}  // namespace

void InitScreen() {
  int width = 80;
  int height = 25;
  on_terminal = OpenTerminal(width, height);
  if (!on_terminal) {
    width = 80;
    height = 25;
    // Plain lines on a terminal: it does not echo either, so that "^C" is
    // written once, by the program, where its output stands. Anywhere else
    // the lines are held and written whole.
    InitPlain(!TakeTerminalModes(STDOUT_FILENO, TerminalUse::Lines));
  }
  // Registered before anything else can end the run, so that every ending
  // gives the terminal back.
  previous_exit = ExitProc;
  ExitProc = ScreenExit;
  // The start-up colour, which a terminal cannot report.
  InitModel(width, height, LightGray);
  if (on_terminal) {
    Observer = {TerminalTakeOver, TerminalWindowScrolled, TerminalBeep, TerminalDrawn};
    BindOutput({ScreenText, ScreenOutside, ScreenLineEnd, ScreenEndStatement, ScreenClose});
  } else {
    Observer = {nullptr, nullptr, nullptr, nullptr};
    BindOutput({GuardedPlainText, GuardedPlainText, GuardedPlainLineEnd, PlainStatementEnd,
                GuardedPlainClose});
  }
  BeforeFileWait = CatchUpBeforeFileWait;
  // A read that the file system gives up for a Ctrl-C ends the run as the
  // break does, instead of being made again.
  BreakDuringFileWait = CheckBreak;
  InstallBreakHandler();
  StartSignalThread(EndFromWait);
}

void CheckBreak() {
  LeaveWait();
  // A pending update whose frame has passed, a resize, or the terminal taken
  // over again after a stop: shown here, also during a long walk that
  // writes nothing.
  if (on_terminal) {
    TerminalBreakCheck();
  } else {
    PlainWriteDue();
  }
  CheckStdoutWrites();
  if (!BreakPending()) return;
  TakeBreak();
  DiscardTypedAhead();
  WriteLn("^C");
  StopRun(255);
}

void ResetScreen() {
  on_terminal = false;
  previous_exit = nullptr;
  ResetTerminal();
  Observer = {nullptr, nullptr, nullptr, nullptr};
  InitModel(80, 25, LightGray);
}
