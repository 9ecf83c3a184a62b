// SPDX-License-Identifier: MIT
// The marks of the signals sent from outside the process: the signal
// thread marks each signal it takes (signal_thread.h), the working thread
// looks for them where it checks (the checkpoint) and takes the ones it
// acts on. One word holds them all, the break's (SIGINT), the stop's
// (SIGTSTP) and the resize's (SIGWINCH) among the endings', so that signals
// taken together are marked in one step and seen together. Async-signal-
// safe.
#pragma once

#include <atomic>
#include <cstdint>

// The bit of signal sig in a set of marks (bit sig - 1); 0 for a signal
// outside 1 to 64.
constexpr uint64_t MarkBit(int sig) { return sig >= 1 && sig <= 64 ? uint64_t{1} << (sig - 1) : 0; }

// Marks the signals of `bits` in one step.
void MarkSignals(uint64_t bits);

// The marks, one bit a signal; read through the calls below.
extern std::atomic<uint64_t> SignalMarks;

// True when a mark of any signal is pending. A test of one word, inline for
// the checkpoint, which makes it after every line.
inline bool AnyMarkPending() { return SignalMarks.load(std::memory_order_relaxed) != 0; }

// True when a mark is pending that asks for an act (any but a resize's).
bool ActPending();

// True when sig's mark is pending; taking it clears it and is true when it
// was pending.
bool MarkPending(int sig);
bool TakeMark(int sig);

// The ending signal (not the break, a stop or a resize) whose mark is
// pending, the lowest of them when several are; 0 when none is.
int PendingEnding();

// The ending to act on: a pending ending over the break (SIGINT); 0 when
// neither is pending.
int PendingEndingOrBreak();

// No mark pending, as at the start of a process.
void ClearMarks();
