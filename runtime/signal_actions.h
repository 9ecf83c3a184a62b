// SPDX-License-Identifier: MIT
// The few changes of a signal's disposition and mask the program makes.
// Those a signal handler may call are async-signal-safe.
#pragma once

#include <csignal>

// Takes sig over with handler (SA_RESTART, mask blocked while it runs)
// unless it was ignored when found, which is put back; the disposition found
// comes back from the call that sets the new one. True when taken.
bool TakeOverUnlessIgnored(int sig, void (*handler)(int), const sigset_t& mask);

// Gives sig its default action. Async-signal-safe.
void SetDefault(int sig);

// Unblocks sig for the calling thread. Async-signal-safe.
void Unblock(int sig);

// Stops the process as sig's default action does and returns once it is
// continued, sig's disposition and the calling thread's mask as they were.
// Async-signal-safe.
void StopProcessBy(int sig);

// Ends the process as sig's default action does (sig ends it), standard
// error on /dev/null first; _exit with 128 + sig should it not.
// Async-signal-safe.
[[noreturn]] void EndProcessBy(int sig);
