// SPDX-License-Identifier: MIT
// The character encoding the terminal is sent text in. A terminal follows
// its user's locale: in UTF-8 it is sent UTF-8; in any other encoding (C,
// POSIX, ISO-8859-*, KOI8-*, ...) it may take bytes from 0x80 on as
// controls (C1), or show them as other characters, so it is sent no such
// byte at all. Pipes and files get UTF-8 whatever the locale.
#pragma once

#include <cstdint>

// What text on the terminal is sent in.
enum class TextEncoding : uint8_t {
  Utf8,   // UTF-8, as pipes and files always are
  Ascii,  // bytes 0x20 to 0x7E only, besides the terminal's own sequences
};

// The encoding of the terminal on standard output (UTF-8 where it is not a
// terminal); set by ReadTextEncoding.
extern TextEncoding TerminalEncoding;

// Sets TerminalEncoding for standard output on fd: UTF-8 unless fd is a
// terminal whose user's locale names another encoding.
void ReadTextEncoding(int fd);

// True when the user's locale names UTF-8: the character type of the
// environment's locale (LC_ALL, LC_CTYPE, LANG) as setlocale loads it, or,
// where it cannot be loaded (not installed, or a program that has no
// locales of its target), the first of those variables that is set and not
// empty, by whether its name says UTF-8. The program's own character type
// is left as it was.
bool LocaleNamesUtf8();

// True when a name of an encoding or a locale says UTF-8 ("UTF-8", "utf8",
// "en_US.UTF-8", in any case).
bool NamesUtf8(const char* name);
