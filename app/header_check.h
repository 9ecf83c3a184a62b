// SPDX-License-Identifier: MIT
// The header chunk check.
#pragma once

#include <string>

// Reads the first 14 bytes of the file into MidiHeader and checks the id
// "MThd". True when the declared header length is below the file's size in
// bytes. A file that cannot be opened or is not a MIDI file ends the run with
// its message; one shorter than 14 bytes, or a declared length of 2^31 or
// more, with a run-time stop.
bool Read_Midifile_Header(std::string filename);

// The checker's globals as at the start of a process: no header read, no
// file recorded. For harnesses that run the checker more than once in one
// process.
void ResetApp();
