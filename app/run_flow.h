// SPDX-License-Identifier: MIT
// The run flow: from the command line to the final message.
#pragma once

// The checker: the usage text without an argument, otherwise the top pane,
// the header check, the track scan and "  FILE OK! ". Does not return.
[[noreturn]] void RunChecker();
