// SPDX-License-Identifier: MIT
// A row of cells held as far as it has been written: the cells one by one
// up to the last column written, and one fill for every column after them.
// A row never written, or cleared to its end, costs one cell however wide
// the screen is; both the model and what the terminal shows keep their rows
// so.
#pragma once

#include <vector>

#include "screen/model.h"

// One row: Cells for columns 1 to Cells.size(), Fill for every later one.
struct CellRow {
  std::vector<Cell> Cells;
  Cell Fill;
};

// The cell at column x (from 1).
inline const Cell& CellIn(const CellRow& row, int x) {
  return static_cast<size_t>(x) <= row.Cells.size() ? row.Cells[static_cast<size_t>(x - 1)]
                                                    : row.Fill;
}

// The last column held one by one: every column after it is the fill.
inline int HeldColumns(const CellRow& row) { return static_cast<int>(row.Cells.size()); }

// The cell at column x made one of those held one by one, for writing.
Cell& HeldCell(CellRow& row, int x);

// Columns from `from` to `to` of a row `width` columns wide set to `cell`;
// up to the row's end, the columns after `from` become the fill.
void FillCells(CellRow& row, int from, int to, int width, Cell cell);

// The whole row one fill.
void FillRow(CellRow& row, Cell cell);
