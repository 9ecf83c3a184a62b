# SPDX-License-Identifier: MIT
"""The checker on a FUSE share that misbehaves as a hung or failing network
file system would (tests/support/fuse_share.cpp): a read that never returns
still lets Ctrl-C and the ending signals end the run at once with the
terminal given back, what was found before it is on the screen while it
waits, and a read that fails ends as a run-time stop wherever it falls."""

import os
import re
import resource
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import leftovers  # noqa: E402
import midi_files as mf  # noqa: E402
import pty_terminal  # noqa: E402
from fuse_share import Share, usable_or_skip, waiting_in_share, wait_for  # noqa: E402
from vt_screen import Screen  # noqa: E402

CHECKER = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build/trkprobe"
HELPER = sys.argv.pop(1) if len(sys.argv) > 1 else "build/tests/trk_fuse_share"
BLOCK = 64 * 1024
# Two tracks in the first block, then a walk well past it.
TWO_THEN_WALK = mf.long_walk(3 * BLOCK, start=mf.header(tracks=2) + mf.track(5) + mf.track(6))
# A signal or a key must end the run within this, the share still stalled.
PROMPT = 2.0


def no_core():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


class Stalled(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="trkprobe-share-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.work])
        self.source = mf.write(os.path.join(self.work, "f.mid"), TWO_THEN_WALK)

    def test_a_hung_read_on_a_terminal_ends_on_a_key_or_signal(self):
        top = f"Checking file : {os.path.join(self.work, 'share', 'f.mid')}"
        tracks = [mf.track_line(1, 5), mf.track_line(2, 6)]
        # Where the share stalls, what the screen shows while the read waits,
        # what ends the run (typed or sent) and the status.
        cases = [
            ("the header's read, Ctrl-C", 0, [top], b"\x03", 255),
            ("the header's read, SIGTERM", 0, [top], signal.SIGTERM, 143),
            ("a block of the walk, Ctrl-C", BLOCK, [top] + tracks, b"\x03", 255),
            ("a block of the walk, Ctrl-\\", BLOCK, [top] + tracks, b"\x1c", 128 + signal.SIGQUIT),
            ("a block of the walk, SIGTERM", BLOCK, [top] + tracks, signal.SIGTERM, 143),
            ("a block of the walk, SIGHUP", BLOCK, [top] + tracks, signal.SIGHUP, 128 + signal.SIGHUP),
        ]
        for what, stall, shown, action, status in cases:
            with self.subTest(what), Share(HELPER, self.source, self.work, "--stall-from", stall) as share:
                screen = Screen(80, 25)
                state = {"sent": None, "seen": None, "ended": None}

                def watch(chunk, running):
                    screen.feed(chunk)
                    if state["sent"] is None and waiting_in_share(running.pid):
                        state["seen"] = "\n".join(screen.lines())
                        state["sent"] = time.monotonic()
                        if isinstance(action, bytes):
                            running.send(action)
                        else:
                            os.kill(running.pid, action)

                def ended(running):
                    state["ended"] = time.monotonic()
                    state["echoes"] = running.echoes()

                got, _ = pty_terminal.run([CHECKER, share.path], watch=watch, ended=ended, prepare=no_core,
                                          timeout=10)
                self.assertEqual(got, status)
                self.assertLess(state["ended"] - state["sent"], PROMPT)
                self.assertTrue(state["echoes"], "echo left off")
                for line in shown:
                    self.assertIn(line, state["seen"], "not on the screen while the read waits")
                self.assertEqual((screen.top, screen.bottom), (1, 25), "scroll region left set")
                if status == 255:
                    self.assertEqual(sum(r.count("^C") for r in screen.lines()), 1)

    def test_a_hung_read_in_plain_output_ends_on_a_signal(self):
        for sig, status, tail in ((signal.SIGINT, 255, "^C\n"), (signal.SIGTERM, 143, "")):
            with self.subTest(sig.name), Share(HELPER, self.source, self.work, "--stall-from", BLOCK) as share:
                p = subprocess.Popen([CHECKER, share.path], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
                try:
                    wait_for(lambda: waiting_in_share(p.pid), "the read to wait")
                    sent = time.monotonic()
                    p.send_signal(sig)
                    out, _ = p.communicate(timeout=PROMPT)
                finally:
                    p.kill()
                    p.wait()
                self.assertEqual(p.returncode, -sig if status == 143 else status)
                # What was found before the read is out before it waits.
                self.assertEqual(out.decode(), f" Checking file : {share.path}\n Filesize      : {len(TWO_THEN_WALK)}\n"
                                 " Midiformat    : 1\n Tracks        : 2\n" + mf.track_line(1, 5) + "\n"
                                 + mf.track_line(2, 6) + "\n" + tail)


class Failing(unittest.TestCase):
    def test_a_read_failing_with_eio_ends_with_its_number_wherever_the_block_edge_falls(self):
        work = tempfile.mkdtemp(prefix="trkprobe-share-")
        self.addCleanup(subprocess.run, ["rm", "-rf", work])
        # A track that the walk jumps over past its block: the next block is
        # loaded by the probe at the jump's end, and the one after it by a
        # four-byte read that crosses its edge.
        data = mf.long_walk(2 * BLOCK, start=mf.header(tracks=1) + mf.track(BLOCK + 1000))
        after = 14 + 8 + BLOCK + 1000
        source = mf.write(os.path.join(work, "f.mid"), data)
        for at in (after, after + 10, after + BLOCK, after + BLOCK + 5):
            with self.subTest(at=at), Share(HELPER, source, work, "--eio-at", at) as share:
                r = leftovers.run([CHECKER, share.path], 60, stdin=subprocess.DEVNULL, capture_output=True)
                self.assertEqual(r.returncode, 5)
                self.assertRegex(r.stdout.decode(), "^" + re.escape(
                    f" Checking file : {share.path}\n Filesize      : {len(data)}\n Midiformat    : 1\n"
                    " Tracks        : 1\n" + mf.track_line(1, BLOCK + 1000) + "\n")
                    + r"Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n$")


if __name__ == "__main__":
    usable_or_skip(HELPER)
    unittest.main()
