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
  AppendGlyphText(pending, text);
  if (!text.empty()) at_line_start = false;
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
