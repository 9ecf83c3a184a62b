// SPDX-License-Identifier: MIT
// The middle of an outside text cut out, as a function of the window, the
// cursor and the characters alone: a table over a window ten columns wide.
#include "screen/elision.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Characters written as letters: 'W' a wide one, '^' a mark drawn with the
// character before it, '~' the one-cell ellipsis; anything else one cell.
std::vector<DisplayChar> Chars(const std::string& letters) {
  std::vector<DisplayChar> chars;
  for (const char letter : letters) {
    const uint8_t width = letter == 'W' ? 2 : letter == '^' ? 0 : 1;
    chars.push_back({static_cast<char32_t>(letter), width, false});
  }
  return chars;
}

std::string Letters(const std::vector<DisplayChar>& chars) {
  std::string letters;
  for (const DisplayChar& c : chars)
    letters += c.Code == kStandIn ? '?' : static_cast<char>(c.Code);
  return letters;
}

TEST(Elision, KeepsTheStartAndTheEndThatTwoRowsHold) {
  struct Case {
    const char* what;
    int first, last, cursor;
    std::string text;
    std::string ellipsis;
    std::string shown;
  };
  const Case cases[] = {
      {"ends on the second row", 1, 10, 1, "abcdefghijklmnopqrs", "~", "abcdefghijklmnopqrs"},
      // Filling both rows would leave the cursor on a third.
      {"fills both rows", 1, 10, 1, "abcdefghijklmnopqrst", "~", "abcdefghi~lmnopqrst"},
      {"from the cursor's column", 1, 10, 6, "abcdefghijklmnopqrst", "~", "abcdef~nopqrst"},
      {"an ellipsis of three cells", 1, 10, 1, "abcdefghijklmnopqrst", "...",
       "abcdefgh...mnopqrst"},
      {"a window not at the screen's edge", 31, 40, 38, "abcdefghijklmnop", "~", "abcde~klmnop"},
      // A wide character that does not fit a row's last cell starts the next,
      // leaving the cell unused: a character more is dropped.
      {"wide characters", 1, 10, 1, "abWWWWWWWWWWz", "~", "abWWW~WWWWz"},
      {"and a character more dropped for it", 1, 10, 1, "abWWWWWWWWWyz", "~", "abWWW~WWWyz"},
      {"a wide character left at a row's end", 1, 10, 2, "WWWWWWWWWWWW", "~", "WWWW~WWWW"},
      // The start keeps a character's marks; the end starts at a character.
      {"marks at both cuts", 1, 10, 1, "a^b^c^d^e^f^g^h^i^j^k^l^m^n^o^p^q^r^s^t^", "~",
       "a^b^c^d^e^f^g^h^i^~l^m^n^o^p^q^r^s^t^"},
      {"marks on several at the end", 1, 10, 1, "abcdefghijklmnopqr^^st^", "~",
       "abcdefghi~lmnopqr^^st^"},
      // A character taken off the start takes its marks with it.
      {"a start cut to nothing", 1, 5, 5, "W^cW", "~", "~W"},
      // In a window one column wide a wide character takes one cell.
      {"a window one column wide", 5, 5, 5, "aW", "~", "~"},
      {"one character in a window one column wide", 5, 5, 5, "W", "~", "W"},
      // With no room for any of it, the ellipsis alone.
      {"no room beside the ellipsis", 1, 2, 2, "abcd", "...", "..."},
  };
  for (const Case& c : cases) {
    const std::vector<DisplayChar> shown =
        ElidedToTwoRows(Chars(c.text), Chars(c.ellipsis), {c.first, c.last, c.cursor});
    EXPECT_EQ(Letters(shown), c.shown) << c.what;
  }
}

}  // namespace
