// SPDX-License-Identifier: MIT
// Decimal text of a number, right-aligned in a field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The longest decimal text of an int32_t: a sign and ten digits.
constexpr size_t kNumberDigits = 11;

// The decimal digits of value (with a minus sign when negative), padded with
// blanks on the left to width characters; a longer text is never cut.
std::string FormatNumber(int32_t value, int16_t width);

// Writes the text FormatNumber(value, width) gives from out on, into room
// for the larger of width and kNumberDigits characters, all of which it may
// fill. Returns the length of the text.
size_t PutNumber(char* out, int32_t value, int16_t width);
