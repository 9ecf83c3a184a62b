// SPDX-License-Identifier: MIT
// The ways of changing what the terminal shows (terminal_state.h): its
// characters, cursor moves, attribute changes and the scroll region. Each
// change is first planned as a value (the cheapest sequences the terminal
// offers, chosen once) and then emitted as planned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "screen/terminal_caps.h"
#include "screen/terminal_state.h"

// ---- Characters ----

// Appends a cell's character as the terminal is sent it: in UTF-8, or on a
// terminal that takes ASCII only, a frame character as the frame's byte (in
// the alternate character set, entered where it is not), printable ASCII as
// itself and anything else as "?", in the normal set.
void AppendCellChar(const TerminalCaps& caps, TerminalState& state, char32_t ch, std::string& out);

// Appends a cell's character and, after it, the marks drawn with it (none
// to a terminal that takes ASCII only, whose text has none): the terminal
// draws them in the cell it has just written.
void AppendCellText(const TerminalCaps& caps, TerminalState& state, const Cell& cell,
                    std::string& out);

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
void AdvanceCursor(const TerminalCaps& caps, TerminalState& state, int x, int width);
