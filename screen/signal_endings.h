// SPDX-License-Identifier: MIT
// What the screen does for a signal's mark (runtime/signal_acting.h): an
// ending by a signal, the break's ending, the terminal sent its screen
// before an act, given back for a stop and taken back after it.
#pragma once

#include "runtime/signal_acting.h"

// The screen's actions, for the signal layer at start.
SignalActions ScreenSignalActions();
