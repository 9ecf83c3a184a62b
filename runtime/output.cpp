// SPDX-License-Identifier: MIT
#include "runtime/output.h"

#include "runtime/io_status.h"
#include "runtime/stop.h"

namespace {

void DropText(std::string_view) {}

void Nothing() {}

// Until a writer is bound, statements go nowhere.
constexpr OutputWriter kNoWriter = {DropText, DropText, Nothing, Nothing, Nothing};

OutputWriter bound = kNoWriter;
bool closed = false;

}  // namespace

void BindOutput(const OutputWriter& writer) {
  bound = writer;
  closed = false;
  // Hooks CloseOutput into the ending; UnbindOutput takes it out again.
  CloseOutputStream = CloseOutput;
}

void UnbindOutput() {
  bound = kNoWriter;
  closed = false;
  CloseOutputStream = nullptr;
}

void WriteStatement(std::initializer_list<OutputPiece> pieces, bool lineEnd) {
  if (closed) return;
  if (InOutRes == 0) {
    for (const OutputPiece& piece : pieces) {
      if (piece.Outside) {
        bound.Outside(piece.Text);
      } else {
        bound.Text(piece.Text);
      }
    }
    if (lineEnd) bound.LineEnd();
  }
  // Runs even when a pending status dropped the text, but not once the stream is closed.
  bound.EndStatement();
}

void CloseOutput() {
  if (closed) return;
  // Set before the writer's Close runs, so a statement or second close made from inside it returns
  // at once.
  closed = true;
  bound.Close();
}
