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

// The header text of the track pane.
constexpr char kTrackPaneBanner[] = " \"MTrk searching\" ";

// The attributes of each pane's frame and of its header text: cyan on black
// for the top pane, green on black for the track pane.
constexpr uint8_t kTopPaneFrame = Cyan;
constexpr uint8_t kTopPaneHeader = Cyan;
constexpr uint8_t kTrackPaneFrame = Green;
constexpr uint8_t kTrackPaneHeader = Green;

}  // namespace

void OpenTopPane() {
  FrameWindow(1, 1, 80, 9, kTopPaneFrame, kTopPaneHeader, TitleBanner);
  Window(2, 2, 79, 8);
}

void OpenTrackPane() {
  FrameWindow(1, 10, 80, 24, kTrackPaneFrame, kTrackPaneHeader, kTrackPaneBanner);
  Window(2, 11, 79, 23);
}

void haltti() {
  Window(1, 1, CurrentWidth, ScreenHeight);
  GoToXY(1, ScreenHeight);
  TextColor(LightGray);
  StopRun(0);
}
