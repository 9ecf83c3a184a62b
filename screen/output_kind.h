// SPDX-License-Identifier: MIT
// The two kinds of the screen's output, chosen once at start: the model
// shown on the terminal through terminfo, or plain lines. Every act that
// differs between them is in the table of the kind bound, so that nothing
// tests which kind it is later on.
#pragma once

#include "runtime/output.h"
#include "screen/model.h"

// What one kind of output does.
struct OutputKind {
  // What Output hands a write statement to (its statement end without the
  // checkpoint that follows it).
  OutputWriter Writer;
  // What watches the model's drawing.
  ScreenObserver Watcher;
  // At the checkpoint: what is due goes out (a frame, held lines).
  void (*CheckDue)();
  // Before a read that may wait for the file: what is pending and due goes
  // out, so that the output keeps up with a slow file.
  void (*CatchUp)();
  // Before the working thread acts on an ending or a stop: what the
  // terminal is to show is sent, so that it shows a whole screen.
  void (*BeforeAct)();
  // An ending by a signal, from the thread that claimed it, its writes
  // bounded: what is held goes out, then the terminal is given back, with
  // the break's "^C" where the output stands.
  void (*EndForSignal)(bool isBreak);
  // The end of the run: what is pending goes out and the terminal is given
  // back.
  void (*TidyUp)();
};

// Binds the kind: the terminal's, or plain lines'.
void ChooseOutputKind(bool onTerminal);

// The kind bound (plain lines' until one is chosen).
const OutputKind& BoundOutputKind();
