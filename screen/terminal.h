// Showing the screen model on the user's terminal. Every sequence comes from
// the terminal's terminfo entry. Nothing visible changes at start-up: text
// goes to the terminal's cursor until an operation needs the whole screen;
// from then on the model is shown, and each flush sends only the cells that
// differ from what the terminal shows, in one write call.
#pragma once

#include <cstdint>
#include <string_view>

#include "screen/model.h"

// Opens the terminal on standard output when it can show the model (a
// terminfo entry with cursor addressing, at least 80 x 24) and takes its
// modes for the panes; gives its size.
bool OpenTerminal(int& width, int& height);

// Text written before the model is shown, at the terminal's cursor.
void TerminalPassText(std::string_view text);
void TerminalPassLineEnd();

// The model observer's calls.
void TerminalTakeOver(bool wholeScreenClear);
void TerminalWindowScrolled(ScreenPoint min, ScreenPoint max, uint8_t attr);
void TerminalBeep();

// True when the terminal was given back while stopped and must be drawn
// anew; a flag test.
bool TerminalNeedsRepaint();

// True once the model is shown.
bool TerminalShowsModel();

// Sends what is pending in one write call.
void TerminalFlush();

// Leaves the terminal as it was found, the cursor where the model has it.
void TerminalTidyUp();

// The bytes and write calls sent to the terminal so far.
struct TerminalCounts {
  uint64_t Bytes;
  uint64_t Writes;
};
TerminalCounts TerminalSent();
