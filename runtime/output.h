// Output: the text stream all of the program's messages are written to. The
// screen layer binds the writer (text written before one is bound goes
// nowhere); each Write or WriteLn call is one write statement, handed over
// whole and ended with a flush before it returns.
#pragma once

#include <initializer_list>
#include <string_view>

// What a bound writer does with a write statement.
struct OutputWriter {
  // Text of the statement, in pieces as written.
  void (*Text)(std::string_view text);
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

// One write statement: the pieces, then a line end when lineEnd is set. The
// whole text is dropped while an I/O status is pending in InOutRes.
void WriteStatement(std::initializer_list<std::string_view> pieces, bool lineEnd);

// Closes Output: pending text is written out; later statements are dropped.
void CloseOutput();

// Writes the pieces as one statement.
template <class... Pieces>
void Write(const Pieces&... pieces) {
  WriteStatement({std::string_view(pieces)...}, false);
}

// Writes the pieces and a line end as one statement.
template <class... Pieces>
void WriteLn(const Pieces&... pieces) {
  WriteStatement({std::string_view(pieces)...}, true);
}
