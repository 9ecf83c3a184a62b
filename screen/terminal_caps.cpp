// SPDX-License-Identifier: MIT
#include "screen/terminal_caps.h"

#include <termios.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

// The low-level terminfo interface only: no curses screen is set up.
#include <term.h>

namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// A string capability of the entry setupterm loaded, as terminfo's own
// variable holds it (absent or cancelled: null). The variables are read
// rather than looked up by name (tigetstr), whose lookup allocates and may
// fail as memory runs out, which it does not report.
const char* StringCap(const char* value) {
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return nullptr;
  return value;
}

// A capability with parameters: absent when one of them is not a number.
const char* ParamCap(const char* value) {
  value = StringCap(value);
  return value != nullptr && NumbersOnly(value) ? value : nullptr;
}

// The cost of an expanded sequence (tiparm's result, or null).
size_t CostOf(const TerminalCaps& caps, const char* expanded) {
  if (expanded == nullptr) return kNever;
  return IsLineFeed(expanded) && caps.LineFeedReturns ? 2 : std::strlen(expanded);
}

// Padding is worked out here, not by tputs: tputs takes the line's speed,
// pad character and entry from the library's globals rather than from caps,
// and a request's time unbounded (a crafted $<99999> is 106,667 pad bytes at
// 9600 baud, 100 s, where the bound below makes it 10,666; Padding.*).

// The longest padding taken, in tenths of a millisecond: a longer request
// is taken to be this long (10 s), so that no entry's number overflows.
constexpr int64_t kLongestPad = 100'000;

// The pad bytes of a padding request of tenths of a millisecond: as many
// as the line carries in that time, nine bits a byte.
size_t PadCount(const TerminalCaps& caps, int64_t tenths, bool mandatory) {
  if (caps.NoPadChar || caps.PadBaud <= 0 || caps.PadBaud < caps.PadLeastBaud) return 0;
  if (caps.Xon && !mandatory) return 0;
  return static_cast<size_t>(tenths * caps.PadBaud / 90'000);
}

// The line's speed in bits a second.
int LineSpeed(int fd) {
  struct termios modes = {};
  if (tcgetattr(fd, &modes) != 0) return 0;
  switch (cfgetospeed(&modes)) {
    case B50: return 50;
    case B75: return 75;
    case B110: return 110;
    case B134: return 134;
    case B150: return 150;
    case B200: return 200;
    case B300: return 300;
    case B600: return 600;
    case B1200: return 1200;
    case B1800: return 1800;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default: return 0;
  }
}

// The expanded text, or an empty one where tiparm gave none.
std::string TextOrEmpty(const char* expanded) { return expanded != nullptr ? expanded : ""; }

// The frame characters' keys in acsc, in FrameChars' order: the double lines
// (an extension of the VT100 set that few entries have) and the single ones.
constexpr char kDoubleKeys[6] = {'C', 'D', 'B', 'A', 'R', 'Y'};
constexpr char kSingleKeys[6] = {'l', 'm', 'k', 'j', 'q', 'x'};
constexpr char kAsciiFrame[6] = {'+', '+', '+', '+', '-', '|'};

// The bytes the entry's acsc gives for the keys, all of them printable ASCII
// (an entry that maps a line to a byte from 0x80 on, or to a control, is of
// no use here); false when one is missing.
bool AcsBytes(const char* acsc, const char (&keys)[6], char (&bytes)[6]) {
  for (int i = 0; i < 6; ++i) {
    bool found = false;
    for (const char* p = acsc; p[0] != '\0' && p[1] != '\0'; p += 2) {
      const auto value = static_cast<unsigned char>(p[1]);
      if (p[0] == keys[i] && value >= 0x20 && value < 0x7F) {
        bytes[i] = p[1];
        found = true;
      }
    }
    if (!found) return false;
  }
  return true;
}

// The frames of a terminal that takes ASCII only: double lines of the
// alternate character set where the entry has all six, else its single
// lines, else + - |. A set is taken whole, so that corners and lines match.
void ChooseFrames(TerminalCaps& caps) {
  std::copy(std::begin(kAsciiFrame), std::end(kAsciiFrame), caps.FrameBytes);
  caps.FrameInAcs = false;
  caps.Sgr0LeavesAcs = false;
  if (!caps.AsciiOnly || caps.acsc == nullptr || caps.smacs == nullptr || caps.rmacs == nullptr ||
      *caps.rmacs == '\0') {
    return;
  }
  caps.FrameInAcs = AcsBytes(caps.acsc, kDoubleKeys, caps.FrameBytes) ||
                    AcsBytes(caps.acsc, kSingleKeys, caps.FrameBytes);
  if (!caps.FrameInAcs) std::copy(std::begin(kAsciiFrame), std::end(kAsciiFrame), caps.FrameBytes);
  caps.Sgr0LeavesAcs = caps.sgr0 != nullptr && std::strstr(caps.sgr0, caps.rmacs) != nullptr;
}

// NO_COLOR set and not empty: the user wants no colours from any program.
bool ColourRefused() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

}  // namespace

bool NumbersOnly(const char* sequence) {
  for (const char* p = sequence; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    switch (*p) {
      case '\0': return true;
      case '\'':  // a character constant: %'c'
        if (p[1] != '\0' && p[2] == '\'') p += 2;
        continue;
      case '{':  // a number constant: %{nn}
        while (p[1] != '\0' && *p != '}') ++p;
        continue;
      case 'l':
      case 's': return false;
      default: break;
    }
    // A printf-like output: %[[:]flags][width[.precision]][doxXs].
    if (*p == ':') ++p;
    while (*p == '-' || *p == '+' || *p == '#' || *p == ' ') ++p;
    while (IsDigit(*p) || *p == '.') ++p;
    if (*p == 's') return false;
    if (*p == '\0') return true;
  }
  return true;
}

bool LoadTerminalCaps(TerminalCaps& caps, int fd, bool lineFeedReturns, bool asciiOnly) {
  caps = {};
  caps.cup = ParamCap(cursor_address);
  if (caps.cup == nullptr) return false;
  caps.sgr0 = StringCap(exit_attribute_mode);
  if (!ColourRefused()) {
    caps.setaf = ParamCap(set_a_foreground);
    caps.setab = ParamCap(set_a_background);
  }
  caps.bold = StringCap(enter_bold_mode);
  caps.blink = StringCap(enter_blink_mode);
  caps.csr = ParamCap(change_scroll_region);
  caps.ind = StringCap(scroll_forward);
  caps.bel = StringCap(bell);
  caps.cr = StringCap(carriage_return);
  caps.cuf = ParamCap(parm_right_cursor);
  caps.cuf1 = StringCap(cursor_right);
  caps.cub1 = StringCap(cursor_left);
  caps.cud1 = StringCap(cursor_down);
  caps.cuu1 = StringCap(cursor_up);
  caps.hpa = ParamCap(column_address);
  caps.vpa = ParamCap(row_address);
  caps.el = StringCap(clr_eol);
  caps.ech = ParamCap(erase_chars);
  caps.sc = StringCap(save_cursor);
  caps.rc = StringCap(restore_cursor);
  caps.clear = StringCap(clear_screen);
  caps.ich1 = StringCap(insert_character);
  caps.ich = ParamCap(parm_ich);
  caps.smir = StringCap(enter_insert_mode);
  caps.rmir = StringCap(exit_insert_mode);
  caps.acsc = StringCap(acs_chars);
  caps.smacs = StringCap(enter_alt_charset_mode);
  caps.rmacs = StringCap(exit_alt_charset_mode);
  caps.enacs = StringCap(ena_acs);
  caps.colors = max_colors;
  caps.am = auto_right_margin > 0;
  caps.xenl = eat_newline_glitch > 0;
  caps.bce = back_color_erase > 0;
  caps.LineFeedReturns = lineFeedReturns;
  caps.AsciiOnly = asciiOnly;
  caps.PadBaud = LineSpeed(fd);
  caps.PadLeastBaud = std::max<int>(padding_baud_rate, 0);
  caps.Xon = xon_xoff > 0;
  // A terminal without a pad character is waited for instead, which sends
  // nothing.
  caps.NoPadChar = no_pad_char > 0;
  const char* pad = StringCap(pad_char);
  caps.PadChar = pad != nullptr ? pad[0] : '\0';
  PriceTerminalCaps(caps);
  return true;
}

void PriceTerminalCaps(TerminalCaps& caps) {
  caps.Costs.cr = CostOf(caps, caps.cr);
  caps.Costs.cuf1 = CostOf(caps, caps.cuf1);
  caps.Costs.cub1 = CostOf(caps, caps.cub1);
  caps.Costs.cud1 = CostOf(caps, caps.cud1);
  caps.Costs.cuu1 = CostOf(caps, caps.cuu1);
  caps.Costs.el = CostOf(caps, caps.el);
  caps.Costs.rc = CostOf(caps, caps.rc);
  caps.Costs.cup = PriceSequence(caps.cup);
  caps.Costs.hpa = PriceSequence(caps.hpa);
  caps.Costs.vpa = PriceSequence(caps.vpa);
  caps.Costs.cuf = PriceSequence(caps.cuf);
  ChooseFrames(caps);
}

bool IsLineFeed(const char* sequence) {
  return sequence != nullptr && std::strcmp(sequence, "\n") == 0;
}

std::string Expand(const char* cap, int a) {
  return cap != nullptr ? TextOrEmpty(tiparm(cap, a)) : std::string();
}

std::string Expand(const char* cap, int a, int b) {
  return cap != nullptr ? TextOrEmpty(tiparm(cap, a, b)) : std::string();
}

size_t ExpandedCost(const TerminalCaps& caps, const char* cap, int a) {
  return cap != nullptr ? CostOf(caps, tiparm(cap, a)) : kNever;
}

size_t ExpandedCost(const TerminalCaps& caps, const char* cap, int a, int b) {
  return cap != nullptr ? CostOf(caps, tiparm(cap, a, b)) : kNever;
}

size_t PricedCost(const TerminalCaps& caps, const SequencePrice& price, const char* cap, int a) {
  if (cap == nullptr) return kNever;
  const size_t length = PricedLength(price, a, 0);
  return length != kUnpriced ? length : ExpandedCost(caps, cap, a);
}

size_t PricedCost(const TerminalCaps& caps, const SequencePrice& price, const char* cap, int a,
                  int b) {
  if (cap == nullptr) return kNever;
  const size_t length = PricedLength(price, a, b);
  return length != kUnpriced ? length : ExpandedCost(caps, cap, a, b);
}

void AppendSequence(const TerminalCaps& caps, std::string& out, const char* sequence,
                    int affected) {
  if (sequence == nullptr) return;
  const char* p = sequence;
  while (*p != '\0') {
    if (*p != '$') {
      out.push_back(*p);
    } else if (*++p != '<') {
      out.push_back('$');
      if (*p == '\0') break;
      out.push_back(*p);
    } else {
      ++p;
      if ((!IsDigit(*p) && *p != '.') || std::strchr(p, '>') == nullptr) {
        out += "$<";
        continue;
      }
      // The time in tenths of a millisecond.
      int64_t tenths = 0;
      while (IsDigit(*p)) tenths = std::min(tenths * 10 + (*p++ - '0'), kLongestPad);
      tenths *= 10;
      if (*p == '.') {
        ++p;
        if (IsDigit(*p)) tenths += *p++ - '0';
        while (IsDigit(*p)) ++p;
      }
      bool mandatory = false;
      for (; *p == '*' || *p == '/'; ++p) {
        if (*p == '*') tenths *= std::max(affected, 1);
        if (*p == '/') mandatory = true;
      }
      out.append(PadCount(caps, std::min(tenths, kLongestPad), mandatory), caps.PadChar);
      if (*p == '\0') break;
    }
    ++p;
  }
}

void AppendSequence(const TerminalCaps& caps, std::string& out, const std::string& sequence) {
  AppendSequence(caps, out, sequence.c_str());
}
