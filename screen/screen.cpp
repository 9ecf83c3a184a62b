// SPDX-License-Identifier: MIT
#include "screen/screen.h"

#include <unistd.h>

#include "runtime/output.h"
#include "runtime/record_file.h"
#include "runtime/signal_acting.h"
#include "runtime/signal_marks.h"
#include "runtime/signal_thread.h"
#include "runtime/signal_turn.h"
#include "runtime/stop.h"
#include "screen/encoding.h"
#include "screen/model.h"
#include "screen/output_kind.h"
#include "screen/pacing.h"
#include "screen/plain.h"
#include "screen/signal_endings.h"
#include "screen/terminal.h"
#include "screen/terminal_modes.h"
#include "screen/terminal_signals.h"
#include "screen/writer.h"

namespace {

ExitHandler previous_exit = nullptr;

// A write statement's end: what the kind bound does, then the checkpoint.
void StatementEnd() {
  BoundOutputKind().Writer.EndStatement();
  Checkpoint();
}

void CatchUpBeforeFileWait() { BoundOutputKind().CatchUp(); }

void ScreenExit() {
  ExitProc = previous_exit;
  BoundOutputKind().TidyUp();
}

}  // namespace

void InitScreen() {
  // The signals first: nothing below changes the terminal before every
  // signal that must give it back is taken.
  SetSignalActions(ScreenSignalActions());
  StartSignalThread();
  ReadTextEncoding(STDOUT_FILENO);
  int width = 80;
  int height = 25;
  const bool on_terminal = OpenTerminal(width, height);
  if (!on_terminal) {
    width = 80;
    height = 25;
    // Plain lines on a terminal: it does not echo either, so that "^C" is
    // written once, by the program, where its output stands. Anywhere else
    // the lines are held and written whole.
    InitPlain(!TakeTerminalForRun(STDOUT_FILENO, TerminalUse::Lines));
  }
  ChooseOutputKind(on_terminal);
  // Registered before anything else can end the run, so that every ending
  // gives the terminal back.
  previous_exit = ExitProc;
  ExitProc = ScreenExit;
  // The start-up colour, which a terminal cannot report.
  InitModel(width, height, LightGray);
  const OutputKind& kind = BoundOutputKind();
  Observer = kind.Watcher;
  BindOutput({kind.Writer.Text, kind.Writer.Outside, kind.Writer.LineEnd, StatementEnd,
              kind.Writer.Close});
  BeforeFileWait = CatchUpBeforeFileWait;
  OnFileRead = NoteFileRead;
  // A read that the file system gives up for a signal ends the run as that
  // signal (or the break) does, instead of being made again.
  SignalDuringFileWait = Checkpoint;
  BeforeStop = CheckpointWithPending;
}

void Checkpoint() {
  // A pending update whose frame has passed, a resize, or the terminal taken
  // over again after a stop: shown here, also during a long walk that
  // writes nothing.
  BoundOutputKind().CheckDue();
  CheckStdoutWrites();
  if (AnyMarkPending()) ActOnMarks();
}

void CheckpointWithPending() {
  if (EndingClaimed()) return;
  MarkPendingHere();
  Checkpoint();
}

void ResetScreen() {
  previous_exit = nullptr;
  ResetTerminal();
  ResetTerminalModes();
  ResetPlain();
  ResetPacing();
  TerminalEncoding = TextEncoding::Utf8;
  ChooseOutputKind(false);
  Observer = {nullptr, nullptr, nullptr, nullptr};
  InitModel(80, 25, LightGray);
  ResetWriter();
}
