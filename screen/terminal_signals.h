// SPDX-License-Identifier: MIT
// The signals the process's own doing raises while it has the terminal,
// taken over in the working thread beside the terminal modes they give
// back: the faults, SIGPIPE and SIGXFSZ give the terminal back and end the
// process as they would have; SIGTTIN and SIGTTOU stop the run as Ctrl-Z
// does (the signal thread makes the stop). Those ignored at start are left
// as they are. The signals sent from outside are the signal thread's
// (runtime/signal_thread.h).
#pragma once

#include "screen/terminal_modes.h"

// Takes the terminal on fd for the run: the handlers first, then the modes
// (terminal_modes.h). False, with nothing changed, when fd is not a
// terminal.
bool TakeTerminalForRun(int fd, TerminalUse use);
