# SPDX-License-Identifier: MIT
"""What a test starts that could outlive it (a tmux server, a process group
on a pseudo-terminal), ended when the test's process ends: at its normal
exit, after an uncaught exception (Ctrl-C's KeyboardInterrupt included),
and on SIGTERM or SIGHUP, with which a runner or a closed terminal ends it.
Each thing is ended by its own end function; a test that ends it itself
says so with ended()."""

import atexit
import os
import signal

_enders = {}
_owner = None


def _end_all():
    """Runs every end function still registered, each once."""
    while _enders:
        _, end = _enders.popitem()
        try:
            end()
        except Exception:  # noqa: BLE001 - the others are still to be ended
            pass


def _on_signal(number, _frame):
    # A forked child that has not yet started its program inherits this
    # handler: it ends itself only, leaving the test's things to the test.
    if os.getpid() == _owner:
        _end_all()
    os._exit(128 + number)


def started(key, end):
    """Registers end() to be called for key if the test ends before
    ended(key)."""
    global _owner
    if _owner is None:
        _owner = os.getpid()
        atexit.register(_end_all)
        for number in (signal.SIGTERM, signal.SIGHUP):
            if signal.getsignal(number) == signal.SIG_DFL:
                signal.signal(number, _on_signal)
    _enders[key] = end


def ended(key):
    """The thing of key has been ended by the test."""
    _enders.pop(key, None)


def kill_group(pgid):
    """Sends SIGKILL to the process group pgid (stopped members too); a
    group already gone is left alone."""
    try:
        os.killpg(pgid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
