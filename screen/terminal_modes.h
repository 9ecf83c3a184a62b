// SPDX-License-Identifier: MIT
// The terminal's modes during a run. While the program writes to a
// terminal, the terminal echoes nothing: keys typed during the run wait
// unseen for the shell, and the program writes "^C" itself when it is
// stopped with Ctrl-C. Every ending gives the terminal back (the reset
// bytes of ending_reset.h, then the modes found at start) before the
// process ends; a stop gives it back while stopped and takes it again on
// continue. The handlers of the signals that need it are terminal_signals.h's.
#pragma once

#include <cstddef>
#include <cstdint>

// What the terminal shows during the run.
enum class TerminalUse {
  Panes,  // the model, drawn through terminfo: it is drawn anew after a stop
  Lines,  // plain lines: nothing to draw anew, and a run in the background
          // leaves the modes alone rather than waiting for the terminal
};

// Notes the terminal on fd and its modes for the run. False, with nothing
// changed, when fd is not a terminal.
bool NoteTerminal(int fd, TerminalUse use);

// Puts the run's modes (echo off) on the terminal noted; a run of plain
// lines in the background leaves them alone.
void SetRunModes();

// A redraw after a continue from a stop, not yet taken; taking it clears it.
bool RedrawPending();
bool TakeRedraw();

// Gives the terminal back for an ending: `before` (the break's "^C"), then
// the reset bytes, each as far as the terminal takes it by deadlineMs
// (MonotonicMs), then the modes found at start. The bytes go to the
// terminal also when its modes were not taken; the rest only when they
// were. Nothing at all while the run is in the background (its modes were
// given back at the stop that put it there). Async-signal-safe.
void GiveBackForEnding(const char* before, size_t beforeLength, int64_t deadlineMs);

// Gives the terminal back before a stop, as for an ending. Async-signal-safe.
void GiveBackForStop();

// After a continue from a stop: takes the terminal again where it was given
// back for the stop (a redraw pending for the panes) and is true, or is
// false for a run of the panes that is not in the foreground, which waits
// for it. Async-signal-safe.
bool TakeBackAfterStop();

// True when the terminal the run uses is not its foreground (a job in the
// background, or one whose shell took the terminal back at a stop).
bool TerminalInBackground();

// Discards keys typed ahead on the terminal the program reads or writes (the
// break key's ending); nothing in the background.
void DiscardTypedAhead();

// Puts the modes found at start back at the end of the run, after what was
// sent has drained (at once once writes are bounded), leaving typed-ahead
// input for the shell.
void GiveBackTerminalModes();

// Forgets the terminal (nothing taken); for harnesses.
void ResetTerminalModes();
