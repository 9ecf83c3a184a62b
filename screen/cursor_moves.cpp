// SPDX-License-Identifier: MIT
#include "screen/cursor_moves.h"

#include <algorithm>

#include "screen/glyph.h"

namespace {

// Unchanged cells rewritten instead of a move: at most this many.
constexpr int kRewriteLimit = 8;
// Line feeds or single steps up or left used instead of a parametrised move.
constexpr int kStepLimit = 4;
// PC colour order (blue 1, cyan 3, red 4, brown 6) to the terminal's.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A part of a move (vertical, horizontal), as planned.
struct MovePart {
  // Two are enough: a return to column 1 followed by one forward piece is the longest part
  // planned.
  MovePiece Pieces[2];
  int Count = 0;
  // Starts at 0 for a part with nothing to do; kNever marks a part that cannot be done, whose
  // Pieces must not be used.
  size_t Cost = 0;
};

// Adds a piece to a part being planned.
void AddPiece(MovePart& part, MoveStep step, int a, int b = 0) {
  // Count is not tested against the array: a caller adds one piece, or Cr and then one more.
  part.Pieces[part.Count++] = {step, a, b};
}

bool AttrKnown(const TerminalState& state) { return state.Attr != kUnknown; }

// The cells from column `from` up to `to` on row y written again as the
// terminal shows them, in the current attribute: their bytes, or kNever.
size_t RewriteCost(const TerminalCaps& caps, const TerminalState& state, int from, int to, int y) {
  // The last column written is to - 1, as `to` is where the cursor ends up. An unknown attribute
  // rules the rewrite out, since the cells could come out looking different.
  if (to - from > kRewriteLimit || !AttrKnown(state) || to - 1 > VisibleWidth(state) ||
      y > VisibleHeight(state)) {
    return kNever;
  }
  size_t bytes = 0;
  for (int x = from; x < to; ++x) {
    const Cell& cell = ShownAt(state, x, y);
    // EmitMove sends only the cell's Ch, one column each, so a wide cell, one with marks or one
    // whose content is unknown would not come back as it was.
    if (cell.Width != 1 || cell.Marks != 0 || cell.Ch == kUnknownCell.Ch ||
        !Writable(caps, state, x, y))
      return kNever;
    // A blank may differ in attribute as long as both attributes look the same on a blank; any
    // other character needs the very same attribute.
    const bool blank_alike =
        cell.Ch == U' ' && BlankLook(cell.Attr) == BlankLook(static_cast<uint8_t>(state.Attr));
    if (cell.Attr != state.Attr && !blank_alike) return kNever;
    // Only ASCII in the normal set goes out as it is to such a terminal.
    if (caps.AsciiOnly && (cell.Ch >= 0x80 || state.Acs != 0)) return kNever;
    bytes += Utf8Length(cell.Ch);
  }
  return bytes;
}

// From a known column `from` rightwards to column x on row y.
MovePart PlanForward(const TerminalCaps& caps, const TerminalState& state, int from, int x, int y) {
  MovePart part;
  // Already there: an empty part of cost 0, which callers tell from failure by Cost, not by Count.
  if (from == x) return part;
  const int dx = x - from;
  const size_t step = dx == 1 ? caps.Costs.cuf1 : kNever;
  const size_t parm = PricedCost(caps, caps.Costs.cuf, caps.cuf, dx);
  const size_t rewrite = RewriteCost(caps, state, from, x, y);
  part.Cost = std::min({step, parm, rewrite});
  if (part.Cost >= kNever) return part;
  // On a tie the rewrite wins, then the single step. Three plain ASCII cells from column 5 to 8
  // cost 3 bytes, so they beat a cuf of 4.
  if (part.Cost == rewrite) {
    AddPiece(part, MoveStep::Rewrite, from, y);
  } else if (part.Cost == step) {
    AddPiece(part, MoveStep::Cuf1, 1);
  } else {
    AddPiece(part, MoveStep::Cuf, dx);
  }
  return part;
}

// From column `from` (kUnknown) to column x, staying on row y.
MovePart PlanHorizontal(const TerminalCaps& caps, const TerminalState& state, int from, int x,
                        int y) {
  MovePart part;
  if (from == x) return part;
  // Columns count from 1 here and from 0 in the terminal's parameters, hence x - 1.
  const size_t absolute = PricedCost(caps, caps.Costs.hpa, caps.hpa, x - 1);
  const MovePart forward = x > 1 ? PlanForward(caps, state, 1, x, y) : MovePart{};
  // The way over column 1 works from an unknown column too. For x = 1 forward is empty and only cr
  // is paid; a forward of kNever is never added to, so the sum stays meaningful.
  const size_t home =
      caps.cr != nullptr && forward.Cost < kNever ? caps.Costs.cr + forward.Cost : kNever;
  MovePart right;
  right.Cost = kNever;
  size_t left = kNever;
  // Relative moves need a known column; without one only hpa and the way over column 1 remain.
  if (from > 0 && x > from) right = PlanForward(caps, state, from, x, y);
  if (from > 0 && x < from && from - x <= kStepLimit && caps.cub1 != nullptr) {
    left = caps.Costs.cub1 * static_cast<size_t>(from - x);
  }
  const size_t best = std::min({absolute, home, right.Cost, left});
  if (best >= kNever) {
    part.Cost = best;
    return part;
  }
  // The equality tests also settle ties: forward, then steps left, then the return, then hpa. The
  // forward part is complete with its cost and is returned as it is.
  if (best == right.Cost) return right;
  part.Cost = best;
  if (best == left) {
    AddPiece(part, MoveStep::Cub1, from - x);
  } else if (best == home) {
    AddPiece(part, MoveStep::Cr, 1);
    // PlanForward adds one piece at most, so taking the first one takes them all.
    if (forward.Count > 0) part.Pieces[part.Count++] = forward.Pieces[0];
  } else {
    AddPiece(part, MoveStep::Hpa, x);
  }
  return part;
}

// From row `from` to row y; column holds the column before and after the
// move (kUnknown). Relative moves stay inside the scroll region.
MovePart PlanVertical(const TerminalCaps& caps, const TerminalState& state, int from, int y,
                      int& column) {
  MovePart part;
  if (from == y) return part;
  const size_t absolute = PricedCost(caps, caps.Costs.vpa, caps.vpa, y - 1);
  size_t relative = kNever;
  const bool down = y > from;
  const char* step = down ? caps.cud1 : caps.cuu1;
  const int dy = down ? y - from : from - y;
  // Both rows must lie in the scroll region, because a step at its edge can scroll the text or
  // stop there instead of moving on.
  if (step != nullptr && dy <= kStepLimit && InRegion(state, from) && InRegion(state, y)) {
    relative = (down ? caps.Costs.cud1 : caps.Costs.cuu1) * static_cast<size_t>(dy);
  }
  part.Cost = std::min(absolute, relative);
  if (part.Cost == relative && relative < kNever) {
    AddPiece(part, down ? MoveStep::Cud1 : MoveStep::Cuu1, dy);
    // Such a line feed also goes to column 1, so the horizontal part must start there. From column
    // 20, row 5 to column 3, row 7, two line feeds leave only columns 1 to 3 to cross. After vpa
    // the column stays as it was.
    if (IsLineFeed(step) && caps.LineFeedReturns) column = 1;
  } else if (part.Cost < kNever) {
    AddPiece(part, MoveStep::Vpa, y);
  }
  return part;
}

// Adds a part's pieces and cost to a move.
void AppendPart(CursorMove& move, const MovePart& part) {
  // A whole move takes at most four pieces: a restore, one vertical and two horizontal. The move's
  // array must have room for them, as nothing is tested here.
  for (int i = 0; i < part.Count; ++i) move.Pieces[move.Count++] = part.Pieces[i];
  move.Cost += part.Cost;
}

// A move from (column, row), the cursor's place or, after a restore, the kept
// one; false when no relative move gets there.
bool PlanFrom(const TerminalCaps& caps, const TerminalState& state, int column, int row,
              bool restore, CursorMove& move) {
  // The vertical part is planned first because it may change `column`, the start of the horizontal
  // one. Both are checked before anything is appended, so a failure leaves the move untouched.
  const MovePart vertical = PlanVertical(caps, state, row, move.Y, column);
  if (vertical.Cost >= kNever) return false;
  const MovePart horizontal = PlanHorizontal(caps, state, column, move.X, move.Y);
  if (horizontal.Cost >= kNever) return false;
  if (restore) {
    move.Pieces[move.Count++] = {MoveStep::Rc, 0, 0};
    move.Cost += caps.Costs.rc;
  }
  AppendPart(move, vertical);
  AppendPart(move, horizontal);
  return true;
}

// Appends a sequence the given number of times.
void RepeatSequence(const TerminalCaps& caps, std::string& out, const char* sequence, int times) {
  for (int i = 0; i < times; ++i) AppendSequence(caps, out, sequence);
}

// An attribute as the terminal's settings: colour numbers (-1: the
// terminal's default), bold and blink.
struct Look {
  int Fg;
  int Bg;
  bool Bold;
  bool Blink;
};

// Attribute 0x1E has foreground 14 and background 1. With 16 colours that is 11 (3 + 8) on 4; with
// 8 colours it is 3 on 4 and bold, as bold stands in for the bright half.
Look LookOf(const TerminalCaps& caps, uint8_t attr) {
  const int fg = attr & 0x0F;
  const bool bright = fg >= 8;
  Look look = {-1, -1, false, (attr & Blink) != 0};
  if (caps.colors >= 8) {
    look.Fg = kAnsiColour[fg & 7] + (bright && caps.colors >= 16 ? 8 : 0);
    look.Bg = kAnsiColour[(attr >> 4) & 7];
    look.Bold = bright && caps.colors < 16;
  } else {
    look.Bold = bright;
  }
  // A colour that cannot be set is the default in every Look, so PlanAttr finds no difference and
  // EmitAttr never expands a null sequence.
  if (caps.setaf == nullptr) look.Fg = -1;
  if (caps.setab == nullptr) look.Bg = -1;
  return look;
}

// The frame character's index in FrameChars' order, or -1.
int FrameIndex(char32_t ch) {
  // The order must match caps.FrameBytes, which AppendCellChar indexes with the result.
  const char32_t frame[6] = {FrameChars.ULeft,  FrameChars.LLeft, FrameChars.URight,
                             FrameChars.LRight, FrameChars.Horiz, FrameChars.Vert};
  for (int i = 0; i < 6; ++i) {
    if (frame[i] == ch) return i;
  }
  return -1;
}

// After sgr0: the normal set, where sgr0 says so.
void AfterSgr0(const TerminalCaps& caps, TerminalState& state) {
  // Otherwise Acs keeps its value, and LeaveAcs still sends rmacs before the next ordinary
  // character.
  if (caps.Sgr0LeavesAcs) state.Acs = 0;
}

}  // namespace

void AppendCellText(const TerminalCaps& caps, TerminalState& state, const Cell& cell,
                    std::string& out) {
  AppendCellChar(caps, state, cell.Ch, out);
  // The character has gone out as a single byte, and the marks have no ASCII form, so they are
  // dropped.
  if (caps.AsciiOnly) return;
  for (const char32_t mark : MarksOf(cell)) AppendUtf8(out, mark);
}

void AppendCellChar(const TerminalCaps& caps, TerminalState& state, char32_t ch, std::string& out) {
  if (!caps.AsciiOnly) {
    AppendUtf8(out, ch);
    return;
  }
  const int frame = ch >= 0x80 ? FrameIndex(ch) : -1;
  if (frame >= 0 && caps.FrameInAcs) {
    // Sent only on entering the set, so a run of frame characters pays for one smacs. An Acs that
    // is neither 0 nor 1 counts as not entered.
    if (state.Acs != 1) AppendSequence(caps, out, caps.smacs);
    state.Acs = 1;
    out.push_back(caps.FrameBytes[frame]);
    return;
  }
  // Must come before the byte, which the line-drawing set would show as something else.
  LeaveAcs(caps, state, out);
  if (frame >= 0) {
    out.push_back(caps.FrameBytes[frame]);
  } else {
    // Control characters and everything beyond ASCII become one '?', so that a byte is still sent
    // for the character and no control code gets out.
    out.push_back(ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : '?');
  }
}

void LeaveAcs(const TerminalCaps& caps, TerminalState& state, std::string& out) {
  if (!caps.FrameInAcs || state.Acs == 0) return;
  AppendSequence(caps, out, caps.rmacs);
  state.Acs = 0;
}

CursorMove PlanMove(const TerminalCaps& caps, const TerminalState& state, int x, int y) {
  CursorMove best;
  best.X = x;
  best.Y = y;
  // The absolute move is the fallback, needing no known position; the other plans replace it only
  // when strictly cheaper. The row comes before the column.
  best.Cost = PricedCost(caps, caps.Costs.cup, caps.cup, y - 1, x - 1);
  best.Pieces[0] = {MoveStep::Cup, x, y};
  best.Count = 1;
  CursorMove move;
  move.X = x;
  move.Y = y;
  // Only the row has to be known: with the column unknown, as after a pending wrap, PlanHorizontal
  // can still use cr or hpa.
  if (state.CursorY != kUnknown &&
      PlanFrom(caps, state, state.CursorX, state.CursorY, false, move) && move.Cost < best.Cost) {
    best = move;
  }
  // A restore brings back the saved attribute along with the cursor. It is allowed only where that
  // changes nothing, or where the current attribute is unknown anyway.
  const bool restore_keeps_attr = state.Attr == kUnknown || state.Attr == state.SavedAttr;
  // Started afresh, since the first plan may have left its pieces and cost in it.
  move = CursorMove{};
  move.X = x;
  move.Y = y;
  if (state.SavedY != kUnknown && caps.rc != nullptr && restore_keeps_attr &&
      PlanFrom(caps, state, state.SavedX, state.SavedY, true, move) && move.Cost < best.Cost) {
    best = move;
  }
  return best;
}

// The move must have been planned from this same state: the pieces are relative to its cursor, and
// a rewrite reads what it shows.
void EmitMove(const TerminalCaps& caps, TerminalState& state, const CursorMove& move,
              std::string& out) {
  for (int i = 0; i < move.Count; ++i) {
    const MovePiece& piece = move.Pieces[i];
    switch (piece.Step) {
      case MoveStep::Cup:
        AppendSequence(caps, out, Expand(caps.cup, piece.B - 1, piece.A - 1));
        break;
      case MoveStep::Vpa: AppendSequence(caps, out, Expand(caps.vpa, piece.A - 1)); break;
      case MoveStep::Hpa: AppendSequence(caps, out, Expand(caps.hpa, piece.A - 1)); break;
      case MoveStep::Cuf: AppendSequence(caps, out, Expand(caps.cuf, piece.A)); break;
      case MoveStep::Cuf1: AppendSequence(caps, out, caps.cuf1); break;
      case MoveStep::Rewrite:
        // A rewrite is the last piece of its move, so it runs up to the column before the target
        // and leaves the cursor on it.
        for (int x = piece.A; x < move.X; ++x)
          AppendCellChar(caps, state, ShownAt(state, x, piece.B).Ch, out);
        break;
      case MoveStep::Cr: AppendSequence(caps, out, caps.cr); break;
      case MoveStep::Cub1: RepeatSequence(caps, out, caps.cub1, piece.A); break;
      case MoveStep::Cud1: RepeatSequence(caps, out, caps.cud1, piece.A); break;
      case MoveStep::Cuu1: RepeatSequence(caps, out, caps.cuu1, piece.A); break;
      case MoveStep::Rc: AppendSequence(caps, out, caps.rc); break;
    }
  }
  state.CursorX = move.X;
  state.CursorY = move.Y;
}

void MoveTo(const TerminalCaps& caps, TerminalState& state, int x, int y, std::string& out) {
  if (state.CursorX == x && state.CursorY == y) return;
  EmitMove(caps, state, PlanMove(caps, state, x, y), out);
}

AttrChange PlanAttr(const TerminalCaps& caps, const TerminalState& state, uint8_t attr) {
  AttrChange change;
  change.Attr = attr;
  if (state.Attr == attr) return change;
  // Stays false even when both attributes look alike on this terminal, such as 0x01 and 0x02
  // without colours: nothing is sent then, but EmitAttr still records the new attribute.
  change.None = false;
  const Look want = LookOf(caps, attr);
  // Meaningless while the attribute is unknown; the reset below then replaces it.
  Look have = LookOf(caps, static_cast<uint8_t>(state.Attr));
  // Bold and blink are only ever switched off by sgr0, which drops the colours too. Comparing with
  // the defaults afterwards plans them again: with 8 colours, 0x0E to 0x07 gives a reset,
  // foreground 7 and background 0.
  if (!AttrKnown(state) || (have.Bold && !want.Bold) || (have.Blink && !want.Blink)) {
    change.Reset = true;
    have = {-1, -1, false, false};
  }
  change.Bold = want.Bold && !have.Bold;
  change.Blink = want.Blink && !have.Blink;
  if (want.Fg != have.Fg) change.Fg = want.Fg;
  if (want.Bg != have.Bg) change.Bg = want.Bg;
  return change;
}

void EmitAttr(const TerminalCaps& caps, TerminalState& state, const AttrChange& change,
              std::string& out) {
  if (change.None) return;
  if (change.Reset) {
    // The reset goes first, as it would undo whatever was set before it.
    AppendSequence(caps, out, caps.sgr0);
    AfterSgr0(caps, state);
  }
  if (change.Bold) AppendSequence(caps, out, caps.bold);
  if (change.Blink) AppendSequence(caps, out, caps.blink);
  if (change.Fg != kUnknown) AppendSequence(caps, out, Expand(caps.setaf, change.Fg));
  if (change.Bg != kUnknown) AppendSequence(caps, out, Expand(caps.setab, change.Bg));
  state.Attr = change.Attr;
}

void SetAttr(const TerminalCaps& caps, TerminalState& state, uint8_t attr, std::string& out) {
  EmitAttr(caps, state, PlanAttr(caps, state, attr), out);
}

void SetDefaultAttr(const TerminalCaps& caps, TerminalState& state, std::string& out) {
  AppendSequence(caps, out, caps.sgr0);
  AfterSgr0(caps, state);
  // The terminal's default look matches no attribute value, so the next PlanAttr starts with a
  // reset.
  state.Attr = kUnknown;
}

void KeepCursor(const TerminalCaps& caps, TerminalState& state, std::string& out) {
  // A saved place is of use to PlanMove only when its position and attribute are known.
  if (caps.sc == nullptr || caps.rc == nullptr || state.CursorX == kUnknown ||
      state.CursorY == kUnknown || !AttrKnown(state)) {
    return;
  }
  // The terminal holds this very place already, so sending sc again would only cost bytes.
  if (state.SavedY != kUnknown && state.SavedX == state.CursorX && state.SavedY == state.CursorY &&
      state.SavedAttr == state.Attr) {
    return;
  }
  AppendSequence(caps, out, caps.sc);
  state.SavedX = state.CursorX;
  state.SavedY = state.CursorY;
  state.SavedAttr = state.Attr;
}

void SetRegion(const TerminalCaps& caps, TerminalState& state, int top, int bottom,
               std::string& out) {
  if (caps.csr == nullptr) return;
  // Besides saving bytes, this keeps the known cursor position, which a region sent again would
  // lose.
  if (state.RegionTop == top && state.RegionBottom == bottom) return;
  AppendSequence(caps, out, Expand(caps.csr, top - 1, bottom - 1));
  state.RegionTop = top;
  state.RegionBottom = bottom;
  // Setting a scroll region moves the cursor on most terminals.
  state.CursorX = kUnknown;
  // With the row unknown, PlanMove can use only cup or a restore of the saved cursor next.
  state.CursorY = kUnknown;
}

void ResetRegion(const TerminalCaps& caps, TerminalState& state, std::string& out) {
  SetRegion(caps, state, 1, state.Height, out);
}

void AdvanceCursor(const TerminalCaps& caps, TerminalState& state, int x, int width) {
  // The column after the cell just written at x. On 80 columns a narrow cell at 79 leads to 80,
  // and one at 80 gives 81, past the edge, where the terminal's margin behaviour decides.
  const int next = x + width;
  if (next <= state.Width) {
    state.CursorX = next;
  } else if (!caps.am) {
    // Without automatic margins the cursor stays on the last column.
    state.CursorX = state.Width;
  } else if (caps.xenl) {
    // The wrap is pending: the column depends on the terminal.
    state.CursorX = kUnknown;
  } else {
    // The terminal wraps at once, so the position remains known.
    state.CursorX = 1;
    ++state.CursorY;
  }
}
