// SPDX-License-Identifier: MIT
#include "runtime/signal_acting.h"

#include <csignal>

#include "runtime/signal_marks.h"
#include "runtime/signal_turn.h"

namespace {

// Turns pending marks into calls through one shared table, which SetSignalActions must fill before
// ActOnMarks finds a mark.
SignalActions actions = {nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

void SetSignalActions(const SignalActions& given) { actions = given; }

const SignalActions& CurrentSignalActions() { return actions; }

void ActOnMarks() {
  if (!AnyMarkPending() || EndingClaimed()) return;
  // PendingEnding leaves its mark set, so the EndingClaimed test above is what keeps a later check
  // from ending twice.
  if (const int sig = PendingEnding(); sig != 0) {
    actions.BeforeAct();
    ClaimEnding();
    actions.End(sig);
  }
  if (TakeMark(SIGINT)) {
    ClaimEnding();
    actions.EndByBreak();
  }
  if (TakeMark(SIGTSTP)) {
    actions.BeforeAct();
    HandStopOver(SIGTSTP);
  }
}
