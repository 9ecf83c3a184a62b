// SPDX-License-Identifier: MIT
// Running code or the built program in a child process, to see how it ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

// How a child ended: its exit status (or 128 + the signal that ended it)
// and everything it wrote to standard output.
struct ChildResult {
  int status;
  std::string out;
};

// Runs body in a forked child with standard output to a pipe; a body that
// returns ends the child with status 0. The child runs in a process group
// of its own, ended when the child has ended; one that takes more than two
// minutes is killed (status 137). RunProgram's child is so too.
ChildResult RunInChild(const std::function<void()>& body);

// Runs a program with the given arguments (argv[0] included), standard input
// from /dev/null and standard output to a pipe; with a signal, sends it to
// the program once `afterLines` lines of its output have arrived. The
// checker and "/proc/self/exe" run under TRKPROBE_EMULATOR when it is set.
ChildResult RunProgram(const std::vector<std::string>& argv, int signal = 0, int afterLines = 0);

// The words of TRKPROBE_EMULATOR, the emulator the built programs run under
// in a cross build; none on the host.
std::vector<std::string> EmulatorWords();

// The path of the built checker, as the test runner hands it over.
std::string CheckerPath();
