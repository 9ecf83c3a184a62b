// SPDX-License-Identifier: MIT
#include "app/panes.h"

#include "runtime/stop.h"
#include "screen/model.h"

// Draws the two framed panes, leaving the inside of each as the current window, and resets window,
// cursor and colour before a run ends.
const char TitleBanner[] =
    " MIDI file format identifier "
    "chunk and track walker ";
static_assert(sizeof(TitleBanner) - 1 == 52, "the banner takes 52 columns of the top frame");

namespace {

constexpr char kTrackPaneHeader[] = " \"MTrk searching\" ";

}  // namespace

void OpenTopPane() {
  FrameWindow(1, 1, 80, 9, 3, 3, TitleBanner);
  // Columns 2 to 79 and rows 2 to 8 keep text off the border.
  Window(2, 2, 79, 8);
}

void OpenTrackPane() {
  FrameWindow(1, 10, 80, 24, 2, 2, kTrackPaneHeader);
  Window(2, 11, 79, 23);
}

void haltti() {
  Window(1, 1, CurrentWidth, ScreenHeight);
  GoToXY(1, ScreenHeight);
  TextColor(LightGray);
  StopRun(0);
}
