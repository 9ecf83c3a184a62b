// Decimal text of a number, right-aligned in a field.
#pragma once

#include <cstdint>
#include <string>

// The decimal digits of value (with a minus sign when negative), padded with
// blanks on the left to width characters; a longer text is never cut.
std::string FormatNumber(int32_t value, int16_t width);
