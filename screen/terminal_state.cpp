// SPDX-License-Identifier: MIT
#include "screen/terminal_state.h"

#include <algorithm>

void ForgetShown(TerminalState& state) {
  // No character has this cell's code, so LooksSame finds each forgotten cell different from
  // whatever the model holds there.
  for (CellRow& row : state.Shown) FillRow(row, kUnknownCell);
  state.AllRowsChanged = true;
  state.CursorX = kUnknown;
  state.CursorY = kUnknown;
  state.Attr = kUnknown;
  state.SavedX = kUnknown;
  state.SavedY = kUnknown;
  state.SavedAttr = kUnknown;
  state.RegionTop = kUnknown;
  state.RegionBottom = kUnknown;
  state.Acs = kUnknown;
}

int VisibleWidth(const TerminalState& state) { return std::min(state.ShownWidth, state.Width); }

int VisibleHeight(const TerminalState& state) { return std::min(state.ShownHeight, state.Height); }

void FillShown(TerminalState& state, int width, int height, Cell cell) {
  // As in the model: the cells first, the size once they are there.
  state.ShownWidth = 0;
  state.ShownHeight = 0;
  state.Shown.clear();
  // Asks for the old rows' storage to be released before the new ones are allocated, so that both
  // need not be held at once.
  state.Shown.shrink_to_fit();
  state.Shown.assign(static_cast<size_t>(height), CellRow{{}, cell});
  state.ShownWidth = width;
  state.ShownHeight = height;
  state.AllRowsChanged = true;
}

bool LooksSame(const Cell& a, const Cell& b) {
  if (a.Ch != b.Ch || a.Width != b.Width || a.Marks != b.Marks) return false;
  // Attributes 0x17 and 0x12 both reduce to 0x10, so two such blanks match; two letters would not.
  if (a.Ch == U' ' && a.Marks == 0) return BlankLook(a.Attr) == BlankLook(b.Attr);
  return a.Attr == b.Attr;
}

bool BlankIn(const Cell& cell, uint8_t look) {
  return cell.Ch == U' ' && cell.Width == 1 && cell.Marks == 0 && BlankLook(cell.Attr) == look;
}

bool InRegion(const TerminalState& state, int y) {
  // An unknown bottom row, -1, holds no row either, since rows count from 1.
  return state.RegionTop != kUnknown && y >= state.RegionTop && y <= state.RegionBottom;
}

bool Writable(const TerminalCaps& caps, const TerminalState& state, int lastColumn, int y) {
  if (!(lastColumn == state.Width && caps.am && !caps.xenl)) return true;
  // At 80x24 with such margins, column 80 is refused in row 24 and in the region's bottom row.
  return y != state.Height && !(InRegion(state, y) && y == state.RegionBottom);
}
