// SPDX-License-Identifier: MIT
#include "screen/glyph.h"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <cwchar>

#include "runtime/byte_lanes.h"
#include "screen/encoding.h"

namespace {

// Code page 437 glyphs of the byte values 0 to 31, 127 and 128 to 255; 255,
// a blank there, is shown as the open box, so that every byte is seen.
constexpr char32_t kLow[32] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};
constexpr char32_t kDel = U'\u2302';
constexpr char32_t kHigh[128] = {
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u2423'};

// The format characters that take no cell (Unicode's category Cf, as the
// C library's widths have them), but for the two joiners: each can reorder
// the text around it (the bidi controls, U+061C, U+200E-U+200F,
// U+202A-U+202E, U+2066-U+2069), hide what it stands in (U+200B, the word
// joiner and invisible operators, the byte order mark U+FEFF, interlinear
// annotations, tags) or change how its neighbours are read. The joiners
// U+200C and U+200D are part of the spelling of Persian, of Indic scripts
// and of emoji sequences, and change only how the characters beside them
// join: they are drawn as marks are.
struct CodeRange {
  char32_t First;
  char32_t Last;
};
constexpr CodeRange kHiddenFormats[] = {
    {0x061C, 0x061C},   {0x180E, 0x180E},   {0x200B, 0x200B},   {0x200E, 0x200F},
    {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},
    {0xFFF9, 0xFFFB},   {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

bool IsHiddenFormat(char32_t code) {
  for (const CodeRange& range : kHiddenFormats) {
    if (code < range.First) return false;
    if (code <= range.Last) return true;
  }
  return false;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one well-formed UTF-8 sequence at pos; returns its length, or 0
// when the bytes there are not one.
size_t DecodeUtf8(std::string_view text, size_t pos, char32_t& code) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (pos + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if (!IsContinuation(byte)) return 0;
    value = (value << 6) | (byte & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  code = value;
  return length;
}

// What the glyphs keep between calls: whether the character type has been
// set. Never reset: the locale it sets lasts as long as the process.
struct GlyphState {
  bool CharacterTypeSet = false;
};

GlyphState glyphs;

// A byte that is a character of its own, shown as itself in one cell.
bool IsPrintableAscii(unsigned char byte) { return byte >= 0x20 && byte < 0x7F; }

// True when one of the eight bytes of word (in any order) is below 0x20 or
// above 0x7E.
bool HasNonPrintable(uint64_t word) {
  return (BytesBelow(word, 0x20) | BytesAbove(word, 0x7E)) != 0;
}

bool IsWriterControl(char32_t code) {
  return code == U'\r' || code == U'\n' || code == U'\b' || code == U'\a';
}

DisplayChar Shown(char32_t code) {
  if (code < 0x20) return {kLow[code], 1, false};
  if (code == 0x7F) return {kDel, 1, false};
  if (code < 0x7F) return {code, 1, false};
  if (code < 0xA0) return {kHigh[code - 0x80], 1, false};
  if (!glyphs.CharacterTypeSet) InitGlyphs();
  const int width = wcwidth(static_cast<wchar_t>(code));
  if (width == 2) return {code, 2, false};
  if (width == 1) return {code, 1, false};
  // What takes no cell is a combining mark, a joiner or another format
  // character; only the first two are drawn.
  if (width == 0 && !IsHiddenFormat(code)) return {code, 0, false};
  return {kStandIn, 1, false};
}

}  // namespace

char32_t Cp437Glyph(uint8_t byte) {
  if (byte < 0x20) return kLow[byte];
  if (byte == 0x7F) return kDel;
  if (byte < 0x80) return byte;
  return kHigh[byte - 0x80];
}

DisplayChar NextDisplayChar(std::string_view text, size_t& pos, bool actOnControls) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (TerminalEncoding == TextEncoding::Ascii) {
    // Each byte a cell, as ls shows a name: printable ASCII as itself,
    // anything else as "?".
    ++pos;
    if (actOnControls && IsWriterControl(byte)) return {byte, 1, true};
    return {IsPrintableAscii(byte) ? char32_t{byte} : U'?', 1, false};
  }
  if (byte < 0x80) {
    ++pos;
    if (actOnControls && IsWriterControl(byte)) return {byte, 1, true};
    return Shown(byte);
  }
  char32_t code = 0;
  const size_t length = DecodeUtf8(text, pos, code);
  if (length == 0) {
    ++pos;
    return {Cp437Glyph(byte), 1, false};
  }
  pos += length;
  return Shown(code);
}

namespace {

#if TRKPROBE_VECTOR_REGISTERS
// The lanes of the sixteen bytes from bytes on that are not printable ASCII.
auto NonPrintableLanes(const char* bytes) {
  const auto lanes = LanesAt<SignedByteLanes>(bytes);
  // As signed bytes, those above 0x7F are below 0x20 as well.
  return (lanes < 0x20) | (lanes == 0x7F);
}

// True when the sixteen bytes from bytes on are all printable ASCII.
bool AllPrintable16(const char* bytes) { return !AnyLaneSet(NonPrintableLanes(bytes)); }

// True when a text of 16 to 64 bytes is all printable ASCII, tested in one
// branch: the groups of sixteen from its start, the last overlapping those
// before it. A line of the program's own is such a text.
bool AllPrintableUpTo64(const char* bytes, size_t size) {
  auto lanes = NonPrintableLanes(bytes) | NonPrintableLanes(bytes + size - 16);
  if (size > 32) {
    lanes |=
        NonPrintableLanes(bytes + 16) | NonPrintableLanes(bytes + std::min<size_t>(32, size - 16));
  }
  return !AnyLaneSet(lanes);
}
#endif

// True when the eight bytes from bytes on are all printable ASCII.
bool AllPrintable8(const char* bytes) { return !HasNonPrintable(WordAt(bytes)); }

}  // namespace

// Sixteen bytes at a time where the target has vector registers, else
// eight; a run that goes on to the end of the text is told by its last
// group, which overlaps those passed; otherwise byte by byte in the group
// that ends the run.
size_t PrintableAsciiEnd(std::string_view text, size_t pos) {
  const char* bytes = text.data();
  const size_t size = text.size();
#if TRKPROBE_VECTOR_REGISTERS
  if (pos == 0 && size >= 16 && size <= 64 && AllPrintableUpTo64(bytes, size)) return size;
  while (size - pos >= 16 && AllPrintable16(bytes + pos)) pos += 16;
  if (size - pos < 16 && size >= 16 && AllPrintable16(bytes + size - 16)) return size;
#endif
  while (size - pos >= 8 && AllPrintable8(bytes + pos)) pos += 8;
  if (size - pos < 8 && size >= 8 && AllPrintable8(bytes + size - 8)) return size;
  while (pos < size && IsPrintableAscii(static_cast<unsigned char>(bytes[pos]))) ++pos;
  return pos;
}

void AppendGlyphText(std::string& out, std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    // A run of printable ASCII is its own glyphs: appended at once.
    const size_t end = PrintableAsciiEnd(text, pos);
    out.append(text.data() + pos, end - pos);
    pos = end;
    if (pos < text.size()) AppendUtf8(out, NextDisplayChar(text, pos, false).Code);
  }
}

void AppendUtf8(std::string& out, char32_t code) {
  switch (Utf8Length(code)) {
    case 1: out.push_back(static_cast<char>(code)); break;
    case 2:
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
      break;
    case 3:
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
      break;
    default:
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
      break;
  }
}

void InitGlyphs() {
  // Only the character type is set: widths of characters come from it, and
  // nothing else of the program depends on a locale.
  glyphs.CharacterTypeSet = true;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr) return;
  }
}
