// SPDX-License-Identifier: MIT
// The few changes of a signal's disposition and mask the screen layer
// makes, each async-signal-safe.
#pragma once

#include <csignal>

// Takes sig over with handler (SA_RESTART, mask blocked while it runs)
// unless it was ignored or handled by another when found, which is put
// back; the caller blocks the signals meanwhile, so that an ignored one
// arriving in between is dropped, not acted on.
void TakeOver(int sig, void (*handler)(int), const sigset_t& mask);

// Gives sig its default action.
void SetDefault(int sig);

// Unblocks sig for the calling thread.
void Unblock(int sig);
