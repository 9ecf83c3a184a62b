// SPDX-License-Identifier: MIT
// Acting on the marks of the signals sent from outside (signal_marks.h):
// the working thread at its checkpoint, and the signal thread while the
// working thread waits, act through the actions the layer above hands over
// at the start, in one order: an ending first, then the break, then a stop.
#pragma once

// What the layer above does for a signal's mark.
struct SignalActions {
  // Ends the run for sig (the break for SIGINT) from the thread that took
  // the ending; does not return.
  void (*End)(int sig);
  // The working thread's ending for the break: "^C" where the run's output
  // stands and the stop sequence with 255; does not return.
  void (*EndByBreak)();
  // Before the working thread acts on an ending or a stop: what the
  // terminal is to show is sent.
  void (*BeforeAct)();
  // Gives the terminal back before a stop.
  void (*GiveBack)();
  // After a continue: takes the terminal again and is true, or is false
  // when the run may not go on yet (it stops again).
  bool (*TakeBack)();
};

// The actions, from now on.
void SetSignalActions(const SignalActions& actions);

// The actions set; none until they are set.
const SignalActions& CurrentSignalActions();

// The working thread, at a check: acts on the marks pending, unless an
// ending is under way. A test of one word when none is.
void ActOnMarks();
