// SPDX-License-Identifier: MIT
// The bytes of an update: what the terminal is to be sent so that it shows
// the model, worked out from what it shows now by the cheapest sequences it
// offers. Nothing here writes, reads the clock or looks at a signal: the
// bytes are appended to a string for the terminal's sender.
#pragma once

#include <cstdint>
#include <string>

#include "screen/cell_rows.h"
#include "screen/model.h"
#include "screen/terminal_caps.h"
#include "screen/terminal_state.h"

// The model as an update reads it: its rows of cells, the columns of each
// changed since the last update (which clears them), its size and the
// cursor the terminal is to be left at.
struct ModelView {
  const CellRow* Rows;
  ModelChanges* Changed;
  int Width;
  int Height;
  ScreenPoint Cursor;
};

// The screen model of the run.
ModelView CurrentModel();

// A run of scrolls of one window that an update has yet to show.
struct ScrollHint {
  ScreenPoint Min;
  ScreenPoint Max;
  int Count;   // scrolls since the last update; 0 none
  bool Mixed;  // more than one window scrolled: shown by the cells alone
};

// What the model's observer was told since the last update.
struct RenderHint {
  ScrollHint Scroll;
  bool ClearFirst;  // the terminal's screen is cleared and drawn anew in full
  bool Beep;
};

// Appends the bytes of one update: a clear where asked, the hinted scrolls
// as scrolls of the terminal's rows, the changed cells that differ (every
// cell that differs after the shown cells were filled or forgotten), the normal
// character set, the bell, and the cursor left where the model has it
// (ParkingPlace).
void RenderUpdate(const TerminalCaps& caps, TerminalState& state, const ModelView& model,
                  const RenderHint& hint, std::string& out);

// Appends what moves every row of the terminal's screen into its
// scrollback (line feeds on its bottom row), before the model is first
// drawn over a cleared screen; the new rows blank in attr where the model
// covers the terminal and erases keep the attribute.
void RenderScrollback(const TerminalCaps& caps, TerminalState& state, const ModelView& model,
                      uint8_t attr, std::string& out);

// Appends the tidy-up: the scroll region for the terminal's whole height,
// the cursor at its parking place, the default attribute, the normal
// character set.
void RenderTidyUp(const TerminalCaps& caps, TerminalState& state, const ModelView& model,
                  std::string& out);

// Appends the bytes that give a terminal of `height` rows back from a
// signal handler, whatever it shows: scroll region, cursor to the bottom
// row, default attribute, the normal character set.
void RenderSignalReset(const TerminalCaps& caps, int height, std::string& out);

// The model's cursor, or the terminal's bottom row where the terminal does
// not reach it.
ScreenPoint ParkingPlace(const TerminalState& state, const ModelView& model);
