// SPDX-License-Identifier: MIT
#include "screen/signal_endings.h"

#include <unistd.h>

#include <csignal>

#include "runtime/output.h"
#include "runtime/signal_actions.h"
#include "runtime/signal_thread.h"
#include "runtime/stop.h"
#include "runtime/write_all.h"
#include "screen/output_kind.h"
#include "screen/terminal_modes.h"

namespace {

// Ends the run for sig, from the thread that claimed the ending: what plain
// output holds goes out, the terminal is given back (the break's "^C" at
// the cursor where the panes are shown), each write given up after the
// bound; then the process ends as sig ends it, or with 255 for the break.
// In the background nothing goes to the terminal.
[[noreturn]] void EndRunBySignal(int sig) {
  BoundWritesFromNow();
  const bool is_break = sig == SIGINT;
  if (is_break) DiscardTypedAhead();
  BoundOutputKind().EndForSignal(is_break);
  if (is_break) _exit(255);
  QuietSignalThread();
  EndProcessBy(sig);
}

// The working thread's ending for the break: typed-ahead keys discarded,
// "^C" and a line end at the cursor, and the stop sequence with 255.
[[noreturn]] void EndRunByBreak() {
  BoundWritesFromNow();
  DiscardTypedAhead();
  if (!TerminalInBackground()) WriteLn("^C");
  StopRun(255);
}

void BeforeSignalAct() { BoundOutputKind().BeforeAct(); }

}  // namespace

SignalActions ScreenSignalActions() {
  return {EndRunBySignal, EndRunByBreak, BeforeSignalAct, GiveBackForStop, TakeBackAfterStop};
}
