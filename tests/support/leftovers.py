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
import subprocess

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


def popen(argv, **kwargs):
    """subprocess.Popen of argv in a session, and so a process group, of its
    own (what it starts, strace's tracee say, in it too), ended with the
    test whatever ends it; finish() waits for it."""
    process = subprocess.Popen(argv, start_new_session=True, **kwargs)
    started(("process", process.pid), lambda: kill_group(process.pid))
    return process


def finish(process, timeout, input=None):
    """process.communicate(input) within timeout seconds: past them the
    process's group is killed and the test fails. What is left of the group
    is ended either way. Returns (stdout, stderr)."""
    try:
        out, err = process.communicate(input, timeout=timeout)
    except subprocess.TimeoutExpired:
        kill_group(process.pid)
        process.communicate()
        raise AssertionError(f"{process.args[0]} did not end in {timeout} s") from None
    finally:
        kill_group(process.pid)
        ended(("process", process.pid))
    return out, err


def run(argv, timeout, input=None, capture_output=False, **kwargs):
    """As subprocess.run, bounded and in a group of its own (popen, finish)."""
    if capture_output:
        kwargs.update(stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    process = popen(argv, stdin=kwargs.pop("stdin", subprocess.PIPE if input is not None else None), **kwargs)
    out, err = finish(process, timeout, input)
    return subprocess.CompletedProcess(argv, process.returncode, out, err)
