// SPDX-License-Identifier: MIT
#include "screen/encoding.h"

#include <langinfo.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <string>

TextEncoding TerminalEncoding = TextEncoding::Utf8;

namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

bool NamesUtf8(const char* name) {
  if (name == nullptr) return false;
  std::string lower;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p != '-' && *p != '_') lower.push_back(Lower(*p));
  }
  return lower.find("utf8") != std::string::npos;
}

bool LocaleNamesUtf8() {
  // The locale the environment names for the character type: where its name
  // says UTF-8, or it is C or POSIX (or none is named), that is the answer
  // without loading it, as loading it would give.
  const char* named = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      named = value;
      break;
    }
  }
  if (named == nullptr) return false;
  if (NamesUtf8(named)) return true;
  if (std::string(named) == "C" || std::string(named) == "POSIX") return false;
  // The program's own character type, put back afterwards: the widths of
  // characters come from a UTF-8 one of its own choosing (glyph.h).
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string kept = current != nullptr ? current : "C";
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const bool utf8 = NamesUtf8(nl_langinfo(CODESET));
    std::setlocale(LC_CTYPE, kept.c_str());
    return utf8;
  }
  return false;
}

void ReadTextEncoding(int fd) {
  TerminalEncoding =
      isatty(fd) != 0 && !LocaleNamesUtf8() ? TextEncoding::Ascii : TextEncoding::Utf8;
}
