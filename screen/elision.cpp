// SPDX-License-Identifier: MIT
#include "screen/elision.h"

#include <cstddef>

namespace {

// Where the cursor would be after the characters, in rows from the cursor's
// row (0 for the same row) and column; the window does not scroll here.
struct RowsTaken {
  int Row;
  int X;
};

void MovePast(RowsTaken& taken, const DisplayChar& c, const TextColumns& at) {
  const DisplayChar shown = FittedChar(c, at.First, at.Last);
  // A wide character that does not fit the rest of the row starts the next.
  if (shown.Width == 2 && taken.X == at.Last) taken = {taken.Row + 1, at.First};
  taken.X += shown.Width;
  if (taken.X > at.Last) taken = {taken.Row + 1, at.First};
}

bool EndsOnSecondRow(const std::vector<DisplayChar>& chars, const TextColumns& at) {
  RowsTaken taken = {0, at.Cursor};
  for (const DisplayChar& c : chars) MovePast(taken, c, at);
  return taken.Row <= 1;
}

int Cells(const DisplayChar& c, const TextColumns& at) {
  return FittedChar(c, at.First, at.Last).Width;
}

// The cells a run of characters takes.
int Cells(const std::vector<DisplayChar>& chars, const TextColumns& at) {
  int cells = 0;
  for (const DisplayChar& c : chars) cells += Cells(c, at);
  return cells;
}

}  // namespace

DisplayChar FittedChar(const DisplayChar& c, int first, int last) {
  if (c.Width == 2 && first == last) return {kStandIn, 1, false};
  return c;
}

std::vector<DisplayChar> ElidedToTwoRows(const std::vector<DisplayChar>& chars,
                                         const std::vector<DisplayChar>& ellipsis, TextColumns at) {
  if (EndsOnSecondRow(chars, at)) return chars;
  const int width = at.Last - at.First + 1;
  const int room = (at.Last - at.Cursor + 1) + width - 1 - Cells(ellipsis, at);
  const size_t size = chars.size();
  auto is_mark = [&](size_t i) { return chars[i].Width == 0; };
  // The head takes the marks after its last character, which cost no cell.
  size_t head = 0;
  int head_cells = 0;
  while (head < size && head_cells + Cells(chars[head], at) <= room / 2)
    head_cells += Cells(chars[head++], at);
  size_t tail = 0;
  int tail_cells = 0;
  while (tail < size - head &&
         tail_cells + Cells(chars[size - 1 - tail], at) <= room - head_cells) {
    tail_cells += Cells(chars[size - 1 - tail++], at);
  }
  // The marks at the tail's start whose character is not in it.
  while (tail > 0 && is_mark(size - tail)) --tail;
  while (true) {
    std::vector<DisplayChar> shown(chars.begin(),
                                   chars.begin() + static_cast<std::ptrdiff_t>(head));
    shown.insert(shown.end(), ellipsis.begin(), ellipsis.end());
    shown.insert(shown.end(), chars.end() - static_cast<std::ptrdiff_t>(tail), chars.end());
    if (EndsOnSecondRow(shown, at) || (head == 0 && tail == 0)) return shown;
    if (tail >= head) {
      // The tail's first character, and its marks.
      --tail;
      while (tail > 0 && is_mark(size - tail)) --tail;
    } else {
      // The head's last character, with its marks.
      while (head > 0 && is_mark(head - 1)) --head;
      if (head > 0) --head;
    }
  }
}
