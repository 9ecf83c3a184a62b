// The run flow: from the command line to the final message, and the
// restore-and-stop sequence every ending on a message goes through.
#pragma once

// The header text of the top pane, 52 characters.
extern const char TitleBanner[];

// Whole-screen window, cursor to column 1 of the bottom row, light grey,
// then the end of the run with status 0.
[[noreturn]] void haltti();

// The checker: the usage text without an argument, otherwise the top pane,
// the header check, the track scan and "  FILE OK! ". Does not return.
[[noreturn]] void RunChecker();
