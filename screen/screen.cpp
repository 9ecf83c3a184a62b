// SPDX-License-Identifier: MIT
#include "screen/screen.h"

#include <unistd.h>

#include <csignal>
#include <string>

#include "runtime/output.h"
#include "runtime/record_file.h"
#include "runtime/signal_actions.h"
#include "runtime/signal_thread.h"
#include "runtime/stop.h"
#include "runtime/write_all.h"
#include "screen/encoding.h"
#include "screen/glyph.h"
#include "screen/model.h"
#include "screen/plain.h"
#include "screen/terminal.h"
#include "screen/terminal_modes.h"
#include "screen/writer.h"

namespace {

bool on_terminal = false;
ExitHandler previous_exit = nullptr;

void ScreenText(std::string_view text) {
  if (TerminalShowsModel()) {
    WriteText(text);
  } else {
    TerminalPassText(text);
  }
}

// Before the model is shown, the text goes to the terminal's cursor as
// glyphs, which pass through as they are.
void ScreenOutside(std::string_view text) {
  if (TerminalShowsModel()) {
    WriteOutsideText(text);
  } else {
    std::string shown;
    AppendGlyphText(shown, text);
    TerminalPassText(shown);
  }
}

void ScreenLineEnd() {
  if (TerminalShowsModel()) {
    WriteLineEnd();
  } else {
    TerminalPassLineEnd();
  }
}

void ScreenEndStatement() {
  TerminalStatementEnd();
  Checkpoint();
}

void PlainStatementEnd() {
  PlainEndStatement();
  Checkpoint();
}

// Before a read that may wait for the file: what the output holds and is
// due goes out first, so that it keeps up with a slow file; on a terminal,
// any update pending, so that the screen shows the model while the read
// waits.
void CatchUpBeforeFileWait() {
  if (on_terminal) {
    TerminalCatchUp();
  } else {
    PlainCatchUp();
  }
}

// Ends the run for sig, from the thread that claimed the ending: what plain
// output holds goes out, the terminal is given back (the break's "^C" at
// the cursor where the panes are shown), each write given up after the
// bound; then the process ends as sig ends it, or with 255 for the break.
// In the background nothing goes to the terminal.
[[noreturn]] void EndRunBySignal(int sig) {
  BoundWritesFromNow();
  const bool is_break = sig == SIGINT;
  const bool quiet = TerminalInBackground();
  if (is_break) DiscardTypedAhead();
  if (!on_terminal) PlainWriteHeldForEnding(is_break && !quiet ? "^C\n" : nullptr);
  const bool caret = on_terminal && is_break;
  GiveBackForEnding(caret ? "^C" : nullptr, caret ? 2 : 0, WriteDeadlineMs());
  if (is_break) _exit(255);
  QuietSignalThread();
  EndProcessBy(sig);
}

// The marks of the signal thread, acted on by the working thread: an ending
// first, then the break, then a stop. Before an ending or a stop the
// terminal is sent what is pending, so that it shows a whole screen.
void ActOnMarks() {
  if (const int sig = MarkedEnding(); sig != 0) {
    if (on_terminal && !TerminalInBackground()) TerminalFlush();
    ClaimEnding();
    EndRunBySignal(sig);
  }
  if (TakeBreakMark()) {
    ClaimEnding();
    BoundWritesFromNow();
    DiscardTypedAhead();
    if (!TerminalInBackground()) WriteLn("^C");
    StopRun(255);
  }
  if (TakeStopMark()) {
    if (on_terminal) TerminalFlush();
    StopWithSignalThread(SIGTSTP);
  }
}

void ScreenExit() {
  ExitProc = previous_exit;
  if (on_terminal) {
    TerminalTidyUp();
  } else {
    GiveBackTerminalModes();
  }
}

}  // namespace

void InitScreen() {
  // The signals first: nothing below changes the terminal before every
  // signal that must give it back is taken.
  StartSignalThread({EndRunBySignal, GiveBackForStop, TakeBackAfterStop});
  ReadTextEncoding(STDOUT_FILENO);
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
    BindOutput({ScreenText, ScreenOutside, ScreenLineEnd, ScreenEndStatement, TerminalFlush});
  } else {
    Observer = {nullptr, nullptr, nullptr, nullptr};
    BindOutput({PlainText, PlainText, PlainLineEnd, PlainStatementEnd, PlainClose});
  }
  BeforeFileWait = CatchUpBeforeFileWait;
  // A read that the file system gives up for a signal ends the run as that
  // signal (or the break) does, instead of being made again.
  SignalDuringFileWait = Checkpoint;
  BeforeStop = CheckpointWithPending;
}

void Checkpoint() {
  // A pending update whose frame has passed, a resize, or the terminal taken
  // over again after a stop: shown here, also during a long walk that
  // writes nothing.
  if (on_terminal) {
    TerminalCheckpoint();
  } else {
    PlainWriteDue();
  }
  CheckStdoutWrites();
  if (SignalMarked() && !EndingClaimed()) ActOnMarks();
}

void CheckpointWithPending() {
  if (EndingClaimed()) return;
  MarkPendingHere();
  Checkpoint();
}

void ResetScreen() {
  on_terminal = false;
  previous_exit = nullptr;
  ResetTerminal();
  ResetTerminalModes();
  Observer = {nullptr, nullptr, nullptr, nullptr};
  InitModel(80, 25, LightGray);
}
