// SPDX-License-Identifier: MIT
// The program's body, run so that no exception leaves main. The program
// throws nothing itself; the standard library throws when memory runs out
// (or a size is more than it can hold).
#pragma once

#include <cerrno>

// The exit status of a run whose memory ran out: the operating system's
// number for it, as for every failure the system reports.
constexpr int kOutOfMemoryCode = ENOMEM;

// Runs body; memory that cannot be had (operator new's handler) and an
// exception that leaves it end the run as a run-time stop with
// kOutOfMemoryCode, through the stop sequence like any failed check.
void RunGuarded(void (*body)());
