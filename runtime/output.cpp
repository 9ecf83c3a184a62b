#include "runtime/output.h"

#include <unistd.h>

#include <string>

#include "runtime/break_key.h"
#include "runtime/stop.h"
#include "runtime/write_all.h"

namespace {

std::string plain_pending;

void PlainText(std::string_view text) { plain_pending.append(text); }

void PlainLineEnd() { plain_pending.push_back('\n'); }

void PlainFlush() {
  WriteAll(STDOUT_FILENO, plain_pending);
  plain_pending.clear();
}

void PlainEndStatement() {
  PlainFlush();
  // Without a screen layer a break ends the run here, without an echo.
  if (BreakPending()) {
    TakeBreak();
    StopRun(255);
  }
}

constexpr OutputWriter kPlainWriter = {PlainText, PlainLineEnd, PlainEndStatement, PlainFlush};

OutputWriter bound = kPlainWriter;
bool closed = false;

}  // namespace

void BindOutput(const OutputWriter& writer) {
  bound = writer;
  closed = false;
}

void WriteStatement(std::initializer_list<std::string_view> pieces, bool lineEnd) {
  if (closed) return;
  if (InOutRes == 0) {
    for (std::string_view piece : pieces) bound.Text(piece);
    if (lineEnd) bound.LineEnd();
  }
  bound.EndStatement();
}

void CloseOutput() {
  if (closed) return;
  closed = true;
  bound.Close();
}
