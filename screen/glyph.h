// SPDX-License-Identifier: MIT
// From the bytes of a text to the characters shown in screen cells: UTF-8 is
// decoded, each character gets its cell width, and whatever could act on a
// terminal (control characters, DEL, C1 controls, stray bytes) becomes the
// code page 437 glyph of its byte value. A combining mark or a joiner takes
// no cell: it is drawn in the cell of the character before it. A format
// character that takes no cell otherwise (bidi controls, the byte order
// mark, invisible separators and tags), which could reorder or hide the
// text around it, is shown as a stand-in. On a terminal that takes ASCII
// only (encoding.h) each byte is a character of one cell instead, "?" where
// it is not printable ASCII.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// One character as the screen shows it.
struct DisplayChar {
  char32_t Code;  // the character to show, or the control code when Control
  uint8_t Width;  // cells it takes: 1 or 2; 0 for a mark, drawn with the character before it
  bool Control;   // CR, LF, BS or BEL, which the writer acts on
};

// Shown for a character that is not to reach the screen as itself: one of
// no width of its own that is no mark, one whose width is unknown, a mark
// with no character before it.
constexpr char32_t kStandIn = U'\uFFFD';

// The glyph of a code page 437 byte value (0xFF, a blank there, as U+2423).
char32_t Cp437Glyph(uint8_t byte);

// Decodes the character at pos in text and moves pos past it. With
// actOnControls, CR, LF, BS and BEL come back as controls; otherwise they too
// are glyphs.
DisplayChar NextDisplayChar(std::string_view text, size_t& pos, bool actOnControls);

// The end of the run of printable ASCII (0x20 to 0x7E, each byte a
// character shown as itself in one cell) that starts at pos in text.
size_t PrintableAsciiEnd(std::string_view text, size_t pos);

// Appends the text with every character as its glyph, control characters
// included, in UTF-8 (in ASCII only, on such a terminal).
void AppendGlyphText(std::string& out, std::string_view text);

// The number of bytes of the UTF-8 form of code, as AppendUtf8 appends it.
constexpr size_t Utf8Length(char32_t code) {
  return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

// Appends the UTF-8 form of code.
void AppendUtf8(std::string& out, char32_t code);

// Makes the cell widths of the user's characters known (a UTF-8 character
// type). Done on the first character whose width is looked up, so that a run
// that shows none pays nothing for it; callable first, and more than once.
void InitGlyphs();
