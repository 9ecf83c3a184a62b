# SPDX-License-Identifier: MIT
"""A file served by the FUSE share of tests/support (trk_fuse_share), which
stalls, fails or slows its reads; and finding a process waiting in a read
of it."""

import glob
import os
import subprocess
import sys
import tempfile
import time


def usable_or_skip(helper):
    """Ends the test program with status 77 (skipped) unless the helper is
    built and a share can be mounted here."""
    why = unusable(helper)
    if why:
        print("skipped:", why)
        sys.exit(77)


def unusable(helper):
    """Why no share can be mounted here (the helper not built, no FUSE), or
    None when one can."""
    why = None
    if not helper or helper == "none" or not os.access(helper, os.X_OK):
        why = "the FUSE share helper was not built (no FUSE library)"
    elif not os.path.exists("/dev/fuse"):
        why = "no /dev/fuse"
    else:
        work = tempfile.mkdtemp(prefix="trkprobe-fuse-probe-")
        try:
            with open(os.path.join(work, "f"), "wb") as f:
                f.write(b"x")
            with Share(helper, os.path.join(work, "f"), work) as share:
                with open(share.path, "rb") as f:
                    if f.read() != b"x":
                        why = "the share gives wrong bytes"
        except (OSError, subprocess.SubprocessError) as e:
            why = f"a FUSE share cannot be mounted here: {e}"
        finally:
            subprocess.run(["rm", "-rf", work])
    return why


class Share:
    """`source` served at <work>/share/<its name>, with the helper's options
    (--stall-from, --eio-at, --delay-ms, --max-read); unmounted on leaving."""

    def __init__(self, helper, source, work, *options):
        self.mount = os.path.join(work, "share")
        os.makedirs(self.mount, exist_ok=True)
        self.path = os.path.join(self.mount, os.path.basename(source))
        subprocess.run([helper, *[str(o) for o in options], self.mount, source], check=True, timeout=30,
                       capture_output=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        # Lazily: a reader the test killed may still be on its way out.
        subprocess.run(["umount", "-l", self.mount], capture_output=True)
        os.rmdir(self.mount)


def in_request(pid):
    """True while a thread of process pid waits for the share's answer."""
    for wchan in glob.glob(f"/proc/{pid}/task/*/wchan"):
        try:
            with open(wchan) as f:
                if f.read().strip() == "request_wait_answer":
                    return True
        except OSError:
            pass
    return False


_waiting_since = {}


def waiting_in_share(pid, settled=0.3):
    """True once a thread of process pid has waited for the share's answer
    for `settled` seconds: a stalled request, not one on its way."""
    if not in_request(pid):
        _waiting_since.pop(pid, None)
        return False
    since = _waiting_since.setdefault(pid, time.monotonic())
    return time.monotonic() - since >= settled


def wait_for(holds, what, timeout=15.0):
    deadline = time.monotonic() + timeout
    while not holds():
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.02)
