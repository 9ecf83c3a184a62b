// SPDX-License-Identifier: MIT
// The bytes a signal's ending sends to give the terminal back before its
// modes (scroll region, cursor and colours reset; renderer.h renders them):
// kept in the main flow, of any length, in room that the endings then read
// without allocating, from a handler or the signal thread.
#pragma once

#include <string_view>

// Keeps bytes for the endings from now on (copied). False, and none kept,
// when the room for them cannot be had.
bool KeepEndingReset(std::string_view bytes);

// The bytes kept (empty when none). Async-signal-safe.
std::string_view EndingReset();

// None kept, as at the start of a process.
void ForgetEndingReset();
