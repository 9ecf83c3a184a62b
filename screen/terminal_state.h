// SPDX-License-Identifier: MIT
// What the terminal shows, as far as the renderer knows it: its size, its
// cells, its cursor, attribute, kept position, scroll region and character
// set, and how cells look on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "screen/cell_rows.h"
#include "screen/model.h"
#include "screen/terminal_caps.h"

// A position, row, scroll region row or attribute the renderer does not know.
constexpr int kUnknown = -1;

// A shown cell whose content the terminal's screen holds unknown to us.
constexpr Cell kUnknownCell = {0xFFFFFFFFu, 0xFF, 1, 0};

// What the terminal shows. Positions count from 1.
struct TerminalState {
  // The terminal's size, which may differ from the model's after a resize.
  int Width = 0;
  int Height = 0;
  // What the terminal shows of the model, a row for each of the model's,
  // ShownWidth columns each.
  std::vector<CellRow> Shown;
  int ShownWidth = 0;
  int ShownHeight = 0;
  // Whether the shown cells were filled or forgotten since the last update,
  // which then looks at every row instead of the model's changed columns.
  bool AllRowsChanged = true;
  // The terminal's cursor and the attribute it writes in.
  int CursorX = kUnknown;
  int CursorY = kUnknown;
  int Attr = kUnknown;
  // The position and attribute the terminal keeps for a restore; kUnknown
  // row when none is kept.
  int SavedX = kUnknown;
  int SavedY = kUnknown;
  int SavedAttr = kUnknown;
  // The scroll region's rows.
  int RegionTop = kUnknown;
  int RegionBottom = kUnknown;
  // 1 while the terminal writes in its alternate character set, 0 while in
  // its normal one (a terminal that takes ASCII only).
  int Acs = kUnknown;
};

// The shown row y.
inline const CellRow& ShownRow(const TerminalState& state, int y) {
  return state.Shown[static_cast<size_t>(y - 1)];
}
inline CellRow& ShownRow(TerminalState& state, int y) {
  return state.Shown[static_cast<size_t>(y - 1)];
}

// The shown cell at (x, y).
inline const Cell& ShownAt(const TerminalState& state, int x, int y) {
  return CellIn(ShownRow(state, y), x);
}

// The terminal now shows `cell` at (x, y).
inline void SetShown(TerminalState& state, int x, int y, const Cell& cell) {
  HeldCell(ShownRow(state, y), x) = cell;
}

// Every shown cell of a model of width x height taken to be `cell`.
void FillShown(TerminalState& state, int width, int height, Cell cell);

// Everything about the terminal's screen, cursor, attribute, saved cursor
// and region forgotten; the shown cells kept in number.
void ForgetShown(TerminalState& state);

// The part of the shown cells that the terminal shows: the model's columns
// and rows up to the terminal's size.
int VisibleWidth(const TerminalState& state);
int VisibleHeight(const TerminalState& state);

// What a blank shows of its attribute: the background, and blink, which
// some terminals show on a blank as a bright background.
inline uint8_t BlankLook(uint8_t attr) { return attr & 0xF0; }

// Blanks look alike whatever their foreground (a blank with marks is none).
bool LooksSame(const Cell& a, const Cell& b);

// A blank one cell wide, without marks, whose look is `look`.
bool BlankIn(const Cell& cell, uint8_t look);

// True when the scroll region is known and holds row y.
bool InRegion(const TerminalState& state, int y);

// The last column of a row the terminal scrolls when written, where the
// cursor wraps at once (automatic margins without the delayed wrap), is not
// writable there.
bool Writable(const TerminalCaps& caps, const TerminalState& state, int lastColumn, int y);
