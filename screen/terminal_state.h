// SPDX-License-Identifier: MIT
// What the terminal shows, as far as the renderer knows it: its size, its
// cells, its cursor, attribute, kept position, scroll region and character
// set, and how cells look on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
  // What the terminal shows of the model, cell by cell, in the model's
  // row order (ShownWidth cells a row).
  std::vector<Cell> Shown;
  int ShownWidth = 0;
  int ShownHeight = 0;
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

// The shown cell at (x, y).
inline Cell& ShownAt(TerminalState& state, int x, int y) {
  return state.Shown[static_cast<size_t>(y - 1) * static_cast<size_t>(state.ShownWidth) +
                     static_cast<size_t>(x - 1)];
}
inline const Cell& ShownAt(const TerminalState& state, int x, int y) {
  return state.Shown[static_cast<size_t>(y - 1) * static_cast<size_t>(state.ShownWidth) +
                     static_cast<size_t>(x - 1)];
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
