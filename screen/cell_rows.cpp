// SPDX-License-Identifier: MIT
#include "screen/cell_rows.h"

#include <algorithm>

Cell& HeldCell(CellRow& row, int x) {
  const auto column = static_cast<size_t>(x);
  if (column > row.Cells.size()) row.Cells.resize(column, row.Fill);
  return row.Cells[column - 1];
}

void FillCells(CellRow& row, int from, int to, int width, Cell cell) {
  if (from > to) return;
  if (from == 1 && to == width) {
    FillRow(row, cell);
    return;
  }
  if (to == width) {
    // The columns before `from` keep the fill they had, held one by one.
    row.Cells.resize(static_cast<size_t>(from - 1), row.Fill);
    row.Fill = cell;
    return;
  }
  HeldCell(row, to);
  std::fill(row.Cells.begin() + (from - 1), row.Cells.begin() + to, cell);
}

void FillRow(CellRow& row, Cell cell) {
  // The cells given back, so that a row cleared as a whole holds none.
  std::vector<Cell>().swap(row.Cells);
  row.Fill = cell;
}
