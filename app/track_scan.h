// SPDX-License-Identifier: MIT
// The track chunk scan.
#pragma once

#include <string>

// Writes the file's size, format and declared track count, draws the track
// pane and walks the file for "MTrk" ids, listing each track chunk and
// jumping over it. Returns, with the track pane as the current window and
// the cursor below the last track line, only when the walk reached its end;
// a track running past the end of the file or more tracks than declared end
// the run with their error pane.
void Search_all_miditracks_normalway(std::string filename);
