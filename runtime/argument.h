// SPDX-License-Identifier: MIT
// The command-line arguments, as the process received them.
#pragma once

#include <string>

// Keeps the process's arguments; called once at start-up.
void SetCommandLine(int argc, char** argv);

// Argument n (1 is the first after the program name) exactly as received,
// or empty when there are fewer than n.
std::string CommandArgument(int n);
