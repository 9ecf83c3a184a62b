// SPDX-License-Identifier: MIT
#include "screen/renderer.h"

#include <algorithm>
#include <utility>

#include "screen/cursor_moves.h"
#include "screen/glyph.h"

namespace {

const CellRow& ModelRow(const ModelView& model, int y) {
  return model.Rows[static_cast<size_t>(y - 1)];
}

const Cell& ModelAt(const ModelView& model, int x, int y) { return CellIn(ModelRow(model, y), x); }

// Whether, from column x on, the model's row `from` and the terminal's row
// `to` both hold nothing but their fills.
bool BothFilledFrom(const TerminalState& state, const ModelView& model, int x, int from, int to) {
  return x > HeldColumns(ModelRow(model, from)) && x > HeldColumns(ShownRow(state, to));
}

// Sends the model's cell at (x, from) to the terminal's row `to`.
void SendCell(const TerminalCaps& caps, TerminalState& state, const ModelView& model, int x,
              int from, int to, std::string& out) {
  const Cell& cell = ModelAt(model, x, from);
  MoveTo(caps, state, x, to, out);
  const bool blank_alike = cell.Ch == U' ' && cell.Marks == 0 && state.Attr != kUnknown &&
                           BlankLook(cell.Attr) == BlankLook(static_cast<uint8_t>(state.Attr));
  if (!blank_alike) SetAttr(caps, state, cell.Attr, out);
  AppendCellText(caps, state, cell, out);
  SetShown(state, x, to, cell);
  if (cell.Width == 2) SetShown(state, x + 1, to, ModelAt(model, x + 1, from));
  AdvanceCursor(caps, state, x, cell.Width);
}

// True when the terminal can insert a character, which draws a last cell
// that writing would scroll (am without xenl).
bool CanInsert(const TerminalCaps& caps) {
  return caps.ich1 != nullptr || caps.ich != nullptr ||
         (caps.smir != nullptr && caps.rmir != nullptr);
}

// The last cell x of the terminal's row `to`, on a terminal that scrolls
// when it is written (am without xenl): written one column to its left,
// then the cell that belongs there inserted before it, which pushes it into
// place; the cursor never passes the edge. Both cells are one column wide.
void SendLastCellByInsert(const TerminalCaps& caps, TerminalState& state, const ModelView& model,
                          int x, int from, int to, std::string& out) {
  const Cell& last = ModelAt(model, x, from);
  const Cell& left = ModelAt(model, x - 1, from);
  MoveTo(caps, state, x - 1, to, out);
  SetAttr(caps, state, last.Attr, out);
  AppendCellText(caps, state, last, out);
  AdvanceCursor(caps, state, x - 1, 1);
  MoveTo(caps, state, x - 1, to, out);
  SetAttr(caps, state, left.Attr, out);
  if (caps.ich1 != nullptr) {
    AppendSequence(caps, out, caps.ich1);
    AppendCellText(caps, state, left, out);
  } else if (caps.ich != nullptr) {
    AppendSequence(caps, out, Expand(caps.ich, 1));
    AppendCellText(caps, state, left, out);
  } else {
    AppendSequence(caps, out, caps.smir);
    AppendCellText(caps, state, left, out);
    AppendSequence(caps, out, caps.rmir);
  }
  AdvanceCursor(caps, state, x - 1, 1);
  SetShown(state, x - 1, to, left);
  SetShown(state, x, to, last);
}

// Erases keep the background set where the terminal says so, and always
// where no background is ever set.
bool ErasesKeepBackground(const TerminalCaps& caps) {
  return caps.bce || caps.setab == nullptr || caps.colors < 8;
}

// A run of blanks from column x sent as one erase where that is shorter;
// gives the run's last column, or 0 when the cells are to be written (and
// the run's last column in `declined`, so that it is not weighed again).
int EraseRun(const TerminalCaps& caps, TerminalState& state, const ModelView& model, int x,
             int from, int to, int& declined, std::string& out) {
  const Cell& first = ModelAt(model, x, from);
  if (!ErasesKeepBackground(caps) || !BlankIn(first, BlankLook(first.Attr))) return 0;
  const int width = VisibleWidth(state);
  int last = x;
  int changed = 0;
  while (true) {
    if (BothFilledFrom(state, model, last, from, to)) {
      // The model's fill is the blank at `last`, and so are the cells after
      // it to the end of the row.
      if (!LooksSame(ModelRow(model, from).Fill, ShownRow(state, to).Fill))
        changed += width - last + 1;
      last = width;
      break;
    }
    if (!LooksSame(ModelAt(model, last, from), ShownAt(state, last, to))) ++changed;
    if (last + 1 > width || !BlankIn(ModelAt(model, last + 1, from), BlankLook(first.Attr))) break;
    ++last;
  }
  const bool to_end = last == state.Width && caps.Costs.el < static_cast<size_t>(changed);
  const bool by_count = !to_end && caps.ech != nullptr &&
                        ExpandedCost(caps, caps.ech, last - x + 1) < static_cast<size_t>(changed);
  if (!to_end && !by_count) {
    declined = last;
    return 0;
  }
  MoveTo(caps, state, x, to, out);
  if (state.Attr == kUnknown ||
      BlankLook(static_cast<uint8_t>(state.Attr)) != BlankLook(first.Attr)) {
    SetAttr(caps, state, first.Attr, out);
  }
  if (to_end) {
    AppendSequence(caps, out, caps.el);
  } else {
    AppendSequence(caps, out, Expand(caps.ech, last - x + 1));
  }
  FillCells(ShownRow(state, to), x, last, state.ShownWidth,
            Cell{U' ', static_cast<uint8_t>(state.Attr), 1, 0});
  return last;
}

// Sends the cells of the model's row `from` among the columns `span` that
// the terminal's row `to` does not show.
void SendRow(const TerminalCaps& caps, TerminalState& state, const ModelView& model, int from,
             int to, ColumnSpan span, std::string& out) {
  if (span.From == 0) return;
  const int width = std::min(VisibleWidth(state), span.To);
  int declined = 0;
  for (int x = span.From; x <= width; ++x) {
    if (BothFilledFrom(state, model, x, from, to) &&
        LooksSame(ModelRow(model, from).Fill, ShownRow(state, to).Fill)) {
      break;
    }
    if (LooksSame(ModelAt(model, x, from), ShownAt(state, x, to))) continue;
    // A changed right half is sent with its left half.
    const int start = ModelAt(model, x, from).Width == 0 && x > 1 ? x - 1 : x;
    const Cell& cell = ModelAt(model, start, from);
    const int last = start + cell.Width - 1;
    if (last > width) continue;
    // Marks after a character written at the last column of a terminal
    // that wraps at once would go to the next row: drawn as the cell that
    // scrolls would be.
    const bool wraps_at_once = cell.Marks != 0 && last == state.Width && caps.am && !caps.xenl;
    if (!Writable(caps, state, last, to) || wraps_at_once) {
      if (cell.Width == 1 && start == state.Width && start > 1 && CanInsert(caps) &&
          ModelAt(model, start - 1, from).Width == 1) {
        SendLastCellByInsert(caps, state, model, start, from, to, out);
      }
      continue;
    }
    const int erased =
        start > declined ? EraseRun(caps, state, model, start, from, to, declined, out) : 0;
    if (erased > 0) {
      x = erased;
      continue;
    }
    SendCell(caps, state, model, start, from, to, out);
    x = std::max(x, last);
  }
}

void SendChangedCells(const TerminalCaps& caps, TerminalState& state, const ModelView& model,
                      std::string& out) {
  const ModelChanges& changes = *model.Changed;
  if (changes.Rows.From == 0) return;
  const int height = std::min({VisibleHeight(state), model.Height, changes.Rows.To});
  for (int y = changes.Rows.From; y <= height; ++y)
    SendRow(caps, state, model, y, y, changes.Columns[static_cast<size_t>(y - 1)], out);
}

// The columns of the model's row y widened to take in from to to; the row
// is among the changed rows already, as a row of a scrolled window.
void WidenChanged(const ModelView& model, int y, int from, int to) {
  Widen(model.Changed->Columns[static_cast<size_t>(y - 1)], from, to);
}

// Cells beside the window alike on every row of it, so that moving the rows
// of a scroll region up leaves them as they were.
bool SidesAlike(const TerminalState& state, ScreenPoint min, ScreenPoint max, int top, int bottom) {
  const int width = VisibleWidth(state);
  const CellRow& first = ShownRow(state, top);
  for (int y = top + 1; y <= bottom; ++y) {
    const CellRow& row = ShownRow(state, y);
    const int held = std::max(HeldColumns(row), HeldColumns(first));
    for (int x = 1; x <= width; ++x) {
      if (x >= min.X && x <= max.X) continue;
      // Past the cells held one by one, the rows' fills stand for the rest.
      if (x > held) {
        if (!LooksSame(row.Fill, first.Fill)) return false;
        break;
      }
      if (!LooksSame(CellIn(row, x), CellIn(first, x))) return false;
    }
  }
  return true;
}

// Shows the scrolls of the hint as scrolls of the terminal's rows: the rows
// that stay are sent where they are before the scroll, then the region
// scrolls. True when a scroll region was set for it.
bool ScrollAsHinted(const TerminalCaps& caps, TerminalState& state, const ModelView& model,
                    const ScrollHint& hint, std::string& out) {
  if (hint.Count == 0 || hint.Mixed || caps.ind == nullptr) return false;
  const int top = hint.Min.Y;
  const int bottom = std::min(hint.Max.Y, VisibleHeight(state));
  const int count = hint.Count;
  if (bottom - top + 1 < 2 || count >= bottom - top + 1) return false;
  const bool whole_height = top == 1 && bottom == state.Height;
  if (!whole_height && caps.csr == nullptr) return false;
  if (!SidesAlike(state, hint.Min, hint.Max, top, bottom)) return false;
  if (!whole_height) {
    KeepCursor(caps, state, out);
    SetRegion(caps, state, top, bottom, out);
  } else if (state.RegionTop != 1 || state.RegionBottom != state.Height) {
    ResetRegion(caps, state, out);
  }
  // The model noted every row of the scrolled window as changed, and beside
  // the window the rows are alike: the changed columns of a row are those
  // its row below differs in.
  for (int y = top; y <= bottom - count; ++y)
    SendRow(caps, state, model, y, y + count, model.Changed->Columns[static_cast<size_t>(y - 1)],
            out);
  // Any column of the region's last row will do for a scroll.
  if (state.CursorY != bottom)
    MoveTo(caps, state, state.CursorX > 0 ? state.CursorX : 1, bottom, out);
  for (int i = 0; i < count; ++i) AppendSequence(caps, out, caps.ind);
  if (IsLineFeed(caps.ind) && caps.LineFeedReturns) state.CursorX = 1;
  // Whole rows move: the columns past the terminal's edge are never looked
  // at. The fresh rows differ from the model anywhere.
  const int width = VisibleWidth(state);
  for (int y = top; y <= bottom - count; ++y)
    ShownRow(state, y) = std::move(ShownRow(state, y + count));
  const Cell fresh = caps.bce && state.Attr != kUnknown
                         ? Cell{U' ', static_cast<uint8_t>(state.Attr), 1, 0}
                         : kUnknownCell;
  for (int y = bottom - count + 1; y <= bottom; ++y) {
    FillRow(ShownRow(state, y), fresh);
    WidenChanged(model, y, 1, width);
  }
  return !whole_height;
}

}  // namespace

ModelView CurrentModel() {
  const CellRow* const rows = GridRows();
  return {rows, &ChangesSinceShown(), CurrentWidth, ScreenHeight, Cursor};
}

ScreenPoint ParkingPlace(const TerminalState& state, const ModelView& model) {
  if (model.Cursor.X <= state.Width && model.Cursor.Y <= state.Height) return model.Cursor;
  return {1, state.Height};
}

void RenderUpdate(const TerminalCaps& caps, TerminalState& state, const ModelView& model,
                  const RenderHint& hint, std::string& out) {
  ScrollHint scroll = hint.Scroll;
  ModelChanges& changes = *model.Changed;
  if (state.AllRowsChanged) {
    std::fill_n(changes.Columns.begin(), model.Height, ColumnSpan{1, model.Width});
    changes.Rows = {1, model.Height};
  }
  if (hint.ClearFirst) {
    scroll = {};
    SetDefaultAttr(caps, state, out);
    AppendSequence(caps, out, caps.clear);
    state.CursorX = kUnknown;
    state.CursorY = kUnknown;
  }
  if (state.RegionTop == kUnknown) ResetRegion(caps, state, out);
  const bool region_used = ScrollAsHinted(caps, state, model, scroll, out);
  SendChangedCells(caps, state, model, out);
  if (region_used) {
    // Reset at the end of every update that set it, so that a process
    // killed between updates leaves a whole-screen region behind.
    ResetRegion(caps, state, out);
    SendChangedCells(caps, state, model, out);
  }
  // Every update ends in the normal character set, so that a process killed
  // between updates leaves none of its frames' set behind.
  LeaveAcs(caps, state, out);
  if (hint.Beep) AppendSequence(caps, out, caps.bel);
  const ScreenPoint park = ParkingPlace(state, model);
  MoveTo(caps, state, park.X, park.Y, out);
  // What could be sent now is: a cell still different is one the terminal
  // cannot be sent (past its edge, or its last cell where that scrolls), and
  // stays so until a resize forgets the shown cells.
  if (changes.Rows.From != 0) {
    std::fill(changes.Columns.begin() + (changes.Rows.From - 1),
              changes.Columns.begin() + changes.Rows.To, ColumnSpan{0, 0});
  }
  changes.Rows = {0, 0};
  state.AllRowsChanged = false;
}

void RenderScrollback(const TerminalCaps& caps, TerminalState& state, const ModelView& model,
                      uint8_t attr, std::string& out) {
  ResetRegion(caps, state, out);
  const bool model_covers = model.Width == state.Width && model.Height == state.Height;
  if (model_covers) {
    SetAttr(caps, state, attr, out);
  } else {
    SetDefaultAttr(caps, state, out);
  }
  MoveTo(caps, state, 1, state.Height, out);
  const char* feed = caps.ind != nullptr ? caps.ind : "\n";
  // Enough to move every row the model covers; never more than it holds.
  const int feeds = std::min(state.Height, model.Height);
  for (int i = 0; i < feeds; ++i) AppendSequence(caps, out, feed);
  if (IsLineFeed(feed) && caps.LineFeedReturns) state.CursorX = 1;
  // The new rows are blank in the attribute set, where erases keep it.
  const bool kept = model_covers && caps.bce && state.Attr != kUnknown;
  FillShown(state, model.Width, model.Height,
            kept ? Cell{U' ', static_cast<uint8_t>(state.Attr), 1, 0} : kUnknownCell);
}

void RenderTidyUp(const TerminalCaps& caps, TerminalState& state, const ModelView& model,
                  std::string& out) {
  // The region for the terminal's size now, whatever it was left at.
  state.RegionTop = kUnknown;
  ResetRegion(caps, state, out);
  const ScreenPoint park = ParkingPlace(state, model);
  MoveTo(caps, state, park.X, park.Y, out);
  SetDefaultAttr(caps, state, out);
  LeaveAcs(caps, state, out);
}

void RenderSignalReset(const TerminalCaps& caps, int height, std::string& out) {
  if (caps.csr != nullptr) AppendSequence(caps, out, Expand(caps.csr, 0, height - 1));
  AppendSequence(caps, out, Expand(caps.cup, height - 1, 0));
  AppendSequence(caps, out, caps.sgr0);
  // Whatever the terminal shows, also the middle of a frame.
  if (caps.FrameInAcs) AppendSequence(caps, out, caps.rmacs);
}
