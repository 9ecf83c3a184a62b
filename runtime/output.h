// SPDX-License-Identifier: MIT
// Output: the text stream all of the program's messages are written to. The
// screen layer binds the writer (text written before one is bound goes
// nowhere); each Write or WriteLn call is one write statement, handed over
// whole and ended with a flush before it returns.
#pragma once

#include <initializer_list>
#include <string_view>

// A piece of a write statement that comes from outside the program (a file
// name): it is shown as text, every control character in it as a glyph, and
// never acts on the screen or the terminal.
struct OutsideText {
  std::string_view Text;
};

// One piece of a write statement as the writer gets it.
struct OutputPiece {
  std::string_view Text;
  bool Outside;
};

// What a bound writer does with a write statement.
struct OutputWriter {
  // Text of the program's own, in pieces as written; CR, LF, BS and BEL in
  // it act as they would on a console.
  void (*Text)(std::string_view text);
  // Text from outside the program: every character as its glyph.
  void (*Outside)(std::string_view text);
  // A line end written by the statement (not a CR or LF inside a text).
  void (*LineEnd)();
  // The end of the statement: flush what is pending.
  void (*EndStatement)();
  // The stream is closed at the end of the run: write out what is pending.
  void (*Close)();
};

// Binds the writer that Output hands its text to; the stop sequence closes
// Output after the exit handlers.
void BindOutput(const OutputWriter& writer);

// Output as at the start: no writer bound, statements go nowhere, nothing to
// close.
void UnbindOutput();

// One write statement: the pieces, then a line end when lineEnd is set. The
// whole text is dropped while an I/O status is pending in InOutRes.
void WriteStatement(std::initializer_list<OutputPiece> pieces, bool lineEnd);

// Closes Output: pending text is written out; later statements are dropped.
void CloseOutput();

// The pieces a write statement is made of: the program's own text, or text
// from outside it.
inline OutputPiece Piece(std::string_view text) { return {text, false}; }
inline OutputPiece Piece(OutsideText text) { return {text.Text, true}; }

// Writes the pieces as one statement.
template <class... Pieces>
void Write(const Pieces&... pieces) {
  WriteStatement({Piece(pieces)...}, false);
}

// Writes the pieces and a line end as one statement.
template <class... Pieces>
void WriteLn(const Pieces&... pieces) {
  WriteStatement({Piece(pieces)...}, true);
}
