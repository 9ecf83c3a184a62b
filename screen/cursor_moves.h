// SPDX-License-Identifier: MIT
// What the terminal shows, as far as the renderer knows it, and the ways of
// changing it: cursor moves, attribute changes and the scroll region. Each
// change is first planned as a value (the cheapest sequences the terminal
// offers, chosen once) and then emitted as planned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "screen/model.h"
#include "screen/terminal_caps.h"

// A position, row, scroll region row or attribute the renderer does not know.
constexpr int kUnknown = -1;

// A shown cell whose content the terminal's screen holds unknown to us.
constexpr Cell kUnknownCell = {0xFFFFFFFFu, 0xFF, 1};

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

// Blanks look alike whatever their foreground.
bool LooksSame(const Cell& a, const Cell& b);

// A blank one cell wide whose look is `look`.
bool BlankIn(const Cell& cell, uint8_t look);

// True when the scroll region is known and holds row y.
bool InRegion(const TerminalState& state, int y);

// The last column of a row the terminal scrolls when written, where the
// cursor wraps at once (automatic margins without the delayed wrap), is not
// writable there.
bool Writable(const TerminalCaps& caps, const TerminalState& state, int lastColumn, int y);

// ---- Characters ----

// Appends a cell's character as the terminal is sent it: in UTF-8, or on a
// terminal that takes ASCII only, a frame character as the frame's byte (in
// the alternate character set, entered where it is not), printable ASCII as
// itself and anything else as "?", in the normal set.
void AppendCellChar(const TerminalCaps& caps, TerminalState& state, char32_t ch, std::string& out);

// Leaves the alternate character set where the terminal may be in it.
void LeaveAcs(const TerminalCaps& caps, TerminalState& state, std::string& out);

// ---- Cursor moves ----

// One piece of a move.
enum class MoveStep : uint8_t {
  Cup,      // absolute to (A, B): column, row
  Vpa,      // to row A
  Hpa,      // to column A
  Cuf,      // A columns right
  Cuf1,     // one column right
  Rewrite,  // the shown cells of row B from column A up to the target column written again
  Cr,       // to column 1
  Cub1,     // A times one column left
  Cud1,     // A times one row down
  Cuu1,     // A times one row up
  Rc,       // to the kept position
};

struct MovePiece {
  MoveStep Step;
  int A;
  int B;
};

// A move as planned: its pieces in order, what it costs, and where it ends.
struct CursorMove {
  MovePiece Pieces[4];
  int Count = 0;
  size_t Cost = 0;
  int X = 0;
  int Y = 0;
};

// The cheapest move to (x, y): from where the cursor is, from the kept
// position, or absolutely.
CursorMove PlanMove(const TerminalCaps& caps, const TerminalState& state, int x, int y);

// Sends a planned move and records the cursor where it ends.
void EmitMove(const TerminalCaps& caps, TerminalState& state, const CursorMove& move,
              std::string& out);

// Plans and sends a move to (x, y), none where the cursor is there.
void MoveTo(const TerminalCaps& caps, TerminalState& state, int x, int y, std::string& out);

// ---- Attributes ----

// The settings an attribute change sends: sgr0 first where bold or blink
// must go off (or the attribute is unknown), then only what differs.
struct AttrChange {
  bool None = true;  // the attribute is already set
  bool Reset = false;
  bool Bold = false;
  bool Blink = false;
  int Fg = kUnknown;  // a colour to set, or kUnknown
  int Bg = kUnknown;
  uint8_t Attr = 0;
};

AttrChange PlanAttr(const TerminalCaps& caps, const TerminalState& state, uint8_t attr);
void EmitAttr(const TerminalCaps& caps, TerminalState& state, const AttrChange& change,
              std::string& out);

// Plans and sends the change to attr.
void SetAttr(const TerminalCaps& caps, TerminalState& state, uint8_t attr, std::string& out);

// sgr0: the terminal's default attribute, which the model has no name for.
void SetDefaultAttr(const TerminalCaps& caps, TerminalState& state, std::string& out);

// ---- Cursor keeping and the scroll region ----

// The terminal keeps the cursor's position and attribute, so that a move
// back to it after the scroll region has been set costs a restore.
void KeepCursor(const TerminalCaps& caps, TerminalState& state, std::string& out);

// Sets the scroll region to rows top to bottom where it is not so already;
// nothing without csr. Setting it leaves the cursor unknown.
void SetRegion(const TerminalCaps& caps, TerminalState& state, int top, int bottom,
               std::string& out);

// The scroll region over the terminal's whole height.
void ResetRegion(const TerminalCaps& caps, TerminalState& state, std::string& out);

// The cursor after a character of `width` cells written at column x.
void Advance(const TerminalCaps& caps, TerminalState& state, int x, int width);
