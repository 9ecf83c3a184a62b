// SPDX-License-Identifier: MIT
// The terminal's modes during a run, and the signals that must give the
// terminal back. While the program writes to a terminal, the terminal echoes
// nothing: keys typed during the run wait unseen for the shell, and the
// program writes "^C" itself when it is stopped with Ctrl-C. Every signal
// whose default action ends the process first gives the terminal back (the
// reset bytes, then the modes found at start) and then ends the process as
// it would have; a signal that stops the process gives it back while
// stopped and takes it again on continue. Signals ignored at start (or
// already handled by someone else) are left as they are.
#pragma once

#include <csignal>
#include <cstddef>

// What the terminal shows during the run.
enum class TerminalUse {
  Panes,  // the model, drawn through terminfo: it is drawn anew after a stop
  Lines,  // plain lines: nothing to draw anew, and a run in the background
          // leaves the modes alone rather than waiting for the terminal
};

// Takes the terminal on fd for the run: the signal handlers first, then echo
// off. After a continue from a stop of a run that shows panes, a redraw is
// pending (TakeRedraw). False, with nothing changed, when fd is not a
// terminal.
bool TakeTerminalModes(int fd, TerminalUse use);

// While the screen is busy (an update of it pending, being prepared or
// written), a signal sent to end or stop the process is noted instead of
// acted on, and RaiseDeferredSignal acts on them once the screen is no
// longer busy, endings before stops: the terminal is then given back showing
// a whole screen, never half an update. Every signal noted is kept. Faults
// and the signals a write itself brings about are acted on at once.
void SetScreenBusy(bool busy);
// True while a signal waits for the screen.
bool SignalDeferred();
// Acts on the signal that waits, unless the screen is busy.
void RaiseDeferredSignal();

// Resizes of the terminal are followed (SIGWINCH noted) unless SIGWINCH was
// ignored when the program started; StopFollowingResizes puts the default
// action back where the program took it.
void FollowResizes();
void StopFollowingResizes();

// A resize noted and not yet taken; taking it clears the note.
bool ResizePending();
bool TakeResize();

// A redraw after a continue from a stop, not yet taken; taking it clears it.
bool RedrawPending();
bool TakeRedraw();

// The bytes a signal handler sends before it gives the modes back (scroll
// region, cursor and colours reset); copied. None when length is 0 or more
// than kMaxSignalResetBytes.
constexpr size_t kMaxSignalResetBytes = 128;
void SetSignalResetBytes(const char* bytes, size_t length);

// How long an ending waits for the terminal to take its bytes (reset bytes,
// the rest of an update) before it gives them up.
constexpr int kEndingWriteMs = 100;

// The endings a signal handler makes, also made by the signal thread while
// the working thread waits. Async-signal-safe; they touch nothing but the
// terminal's modes and what this file keeps.
//   EndBySignal: the terminal given back (`before`, then the reset bytes,
//   each within kEndingWriteMs; then the modes found at start), then the
//   signal's own default ending.
//   StopBySignal: the terminal given back while stopped, taken again on
//   continue (with a redraw pending for the panes).
//   EndAsBreak: as EndBySignal, typed-ahead input discarded, and the
//   process ends with status 255.
void EndBySignal(int sig, const char* before = nullptr, size_t beforeLength = 0);
void StopBySignal(int sig);
[[noreturn]] void EndAsBreak(const char* before, size_t beforeLength);

// Discards keys typed ahead on the terminal the program reads or writes (the
// break key's ending).
void DiscardTypedAhead();

// Puts the modes found at start back, leaving typed-ahead input for the
// shell. From then on the signals end or stop the process without touching
// the terminal.
void GiveBackTerminalModes();
