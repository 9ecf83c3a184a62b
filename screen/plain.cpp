#include "screen/plain.h"

#include <unistd.h>

#include <string>

#include "runtime/write_all.h"
#include "screen/glyph.h"

namespace {

std::string pending;
bool at_line_start = true;

}  // namespace

void PlainText(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    AppendUtf8(pending, NextDisplayChar(text, pos, false).Code);
    at_line_start = false;
  }
}

void PlainLineEnd() {
  pending.push_back('\n');
  at_line_start = true;
}

void PlainFlush() {
  WriteAll(STDOUT_FILENO, pending);
  pending.clear();
}

void PlainClose() {
  if (!at_line_start) PlainLineEnd();
  PlainFlush();
}
