# SPDX-License-Identifier: MIT
"""Endings that signals bring, where a race used to break them: Ctrl-C in
the first moments of a run, two signals close together while a write is
held, a signal that comes while a wait ends and another one starts, and an
ending into a pipe nobody reads. Each run is the checker as the foreground
job of a session on a pseudo-terminal (so that a stop really stops it), or
with its output into a pipe; each asserts how the run ended and that the
terminal's modes after the run, and during each stop, are those before it.
The windows are widened where the race needs it: a system call held with
strace's delay injection, output held with Ctrl-S, a slow file."""

import fcntl
import glob
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import emulator  # noqa: E402
import midi_files as mf  # noqa: E402
import fuse_share  # noqa: E402
from foreground_job import Job, describe, modes_changed  # noqa: E402

CHECKER = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build/trkprobe"
SHARE_HELPER = sys.argv.pop(1) if len(sys.argv) > 1 else "build/tests/trk_fuse_share"
XOFF, XON = b"\x13", b"\x11"
# Two tracks in the first block, then a walk that the slow reads make last
# about half a second.
SHORT_WALK = mf.long_walk(1 << 20, start=mf.header(tracks=2) + mf.track(5) + mf.track(6))
# More track lines than a pipe holds (64 KiB).
MANY_TRACKS = mf.header(tracks=3000) + mf.track(0) * 3000

# Every read of the file one that may wait (the read that takes only what
# the page cache holds refused), each answered 0.15 s late.
SLOW_WAITS = ["strace", "-D", "-qq", "-o", os.devnull, "-e", "trace=pread64,preadv2",
              "-e", "inject=preadv2:error=EOPNOTSUPP", "-e", "inject=pread64:delay_exit=150000"]

needs_strace = unittest.skipUnless(shutil.which("strace"), "strace is not installed")
not_emulated = unittest.skipIf(emulator.WORDS, "holds system calls with strace, which under an emulator are its own")


def break_ending(sig):
    """The endings a signal sent alone may give: Ctrl-C's status, or the
    signal's own."""
    return {("exited", 255), ("killed", signal.SIGINT)} if sig == signal.SIGINT else {("killed", sig)}


def trace_calls(trace_file):
    """The traced calls of the process's first thread, in order: (name,
    its number among the calls of that name, the whole line)."""
    counts, calls, first = {}, [], None
    with open(trace_file) as f:
        for line in f:
            m = re.match(r"^(?:(\d+) +)?(\w+)\(", line)
            if not m:
                continue
            tid, name = m.groups()
            first = first or tid
            if tid != first:
                continue
            counts[name] = counts.get(name, 0) + 1
            calls.append((name, counts[name], line))
    return calls


def reading_at(pid, offset):
    """True while a thread of process pid is in a positioned read of the
    file at byte offset (the fourth argument of pread64 and preadv2, as
    /proc shows the call under way)."""
    for path in glob.glob(f"/proc/{pid}/task/*/syscall"):
        try:
            with open(path) as f:
                fields = f.read().split()
        except OSError:
            continue
        if len(fields) > 4 and fields[4] == hex(offset):
            return True
    return False


class Endings(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="trkprobe-endings-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.small = mf.write(os.path.join(self.work, "small.mid"), mf.header(tracks=2) + mf.track(5) + mf.track(6))

    def file(self, name, data):
        return mf.write(os.path.join(self.work, name), data)

    def assertAllowed(self, job, allowed, what=""):
        self.assertIn(job.ending, allowed, f"{what}: {describe(job.ending)} after {[e[:2] for e in job.events]}")
        self.assertEqual(modes_changed(job.before, job.modes()), "", f"{what}: the terminal's modes after the run")

    def trace_on_terminal(self, strace_args, path, **size):
        """The calls a run of the checker on the terminal makes, traced."""
        trace = os.path.join(self.work, "trace")
        with Job(["strace", "-f", "-qq", "-o", trace, *strace_args, CHECKER, path], **size) as job:
            self.assertEqual(job.wait_end(60), ("exited", 0), "the traced run")
        return trace_calls(trace)

    @needs_strace
    @not_emulated
    def test_ctrl_c_at_any_moment_of_the_start_leaves_the_modes_as_found(self):
        # The call that takes the terminal's modes held 0.3 s after it has
        # set them, and SIGINT sent during the hold: the run ends as Ctrl-C
        # or as SIGINT does, with the modes it found. Then SIGINT a few
        # milliseconds after the start on a huge terminal, without strace.
        calls = self.trace_on_terminal(["-e", "trace=ioctl"], self.small)
        taking = [n for name, n, line in calls if re.search(r"\bTCSETS[WF]?\b", line)]
        self.assertTrue(taking, "no call sets the terminal's modes")
        held = ["strace", "-f", "-D", "-qq", "-o", os.devnull, "-e", "trace=ioctl",
                "-e", f"inject=ioctl:delay_exit=300000:when={taking[0]}"]
        with Job(held + [CHECKER, self.small]) as job:
            self.assertTrue(job.pump(until=lambda: job.modes() != job.before, timeout=10), "the modes were not taken")
            job.signal(signal.SIGINT)
            job.wait_end(5)
            self.assertAllowed(job, break_ending(signal.SIGINT), "SIGINT while the modes are taken")
        for ms in range(0, 21, 2):
            with Job([CHECKER, self.small], width=1000, height=1000) as job:
                job.pump(ms / 1000)
                job.signal(signal.SIGINT)
                job.wait_end(5)
                self.assertAllowed(job, break_ending(signal.SIGINT) | {("exited", 0)}, f"SIGINT after {ms} ms")

    @needs_strace
    @not_emulated
    def test_two_signals_close_together_end_or_stop_with_the_modes_as_found(self):
        # The file read slowly; signals sent once the panes show, with the
        # output held by Ctrl-S before them where asked (at once, or after a
        # while). An ending among them ends the run within a second (the
        # terminal's reset is given up, its modes are not); stops alone stop
        # it, with the modes given back during each stop, and it goes on to
        # its own end when continued in the foreground.
        listed = self.file("listed.mid", mf.header(tracks=400) + b"".join(mf.track(n) for n in range(400))
                           + mf.long_walk(1 << 20)[14:])
        walk = self.file("walk.mid", SHORT_WALK)
        waits = self.file("waits.mid", mf.long_walk(4 << 16, start=mf.header(tracks=2) + mf.track(5) + mf.track(6)))
        ok = {("exited", 0)}
        hup_or_int = {("killed", signal.SIGHUP)} | break_ending(signal.SIGINT)
        # What, the file and how it is read, seconds from Ctrl-S to the
        # signals (None: not held), (signal, milliseconds to the next), the
        # endings allowed.
        cases = [
            ("HUP then INT as the list is held", listed, mf.SLOW_READS, 0, [(signal.SIGHUP, 10), (signal.SIGINT, 0)],
             hup_or_int),
            ("HUP then INT with the list held", listed, mf.SLOW_READS, 0.2, [(signal.SIGHUP, 10), (signal.SIGINT, 0)],
             hup_or_int),
            ("INT then TSTP with the output held", walk, mf.SLOW_READS, 0.2, [(signal.SIGINT, 0), (signal.SIGTSTP, 0)],
             break_ending(signal.SIGINT)),
        ] + [
            (f"TSTP twice {gap} ms apart during reads that wait", waits, SLOW_WAITS, None,
             [(signal.SIGTSTP, gap), (signal.SIGTSTP, 0)], ok)
            for gap in (0, 50, 120)
        ]
        for what, path, slow, hold, signals, allowed in cases:
            with self.subTest(what), Job(slow + [CHECKER, path]) as job:
                self.assertTrue(job.pump(until=lambda: b"Tracks" in job.sent, timeout=10), "the panes did not show")
                job.pump(0.05)
                if hold is not None:
                    job.send(XOFF)
                    job.pump(hold)
                for sig, gap in signals:
                    job.signal(sig)
                    job.pump(gap / 1000)
                sent = time.monotonic()
                # Each stop: the modes as found, then continued in the
                # foreground. Stops end once an ending was sent.
                continued = 0
                while job.wait_stop(continued + 1, 10 if allowed == ok else 1.0):
                    continued += 1
                    self.assertEqual(modes_changed(job.before, job.modes()), "",
                                     f"{what}: the terminal's modes during a stop")
                    self.assertLess(continued, 4, f"{what}: stopped again and again")
                    job.signal(signal.SIGCONT)
                if allowed != ok:
                    self.assertIsNotNone(job.ending, f"{what}: no ending within a second")
                    self.assertLess(job.ended_at() - sent, 1.0, f"{what}: ended late")
                else:
                    self.assertTrue(continued, f"{what}: never stopped")
                    job.wait_end(20)
                self.assertAllowed(job, allowed, what)

    @needs_strace
    @not_emulated
    def test_a_signal_as_one_wait_ends_and_the_next_starts_ends_the_run(self):
        # The file on a share that answers every read 80 ms late and never
        # answers one that reaches its second page, as a hung server would:
        # the header's read and the walk's first one (from byte 1 to the
        # page's end) are slow, the walk's next read hangs. The signal comes
        # 40 ms into the walk's first read: the wait that starts as that one
        # ends must not keep it, the run ends as the signal asks, the share
        # still silent.
        reason = fuse_share.unusable(SHARE_HELPER)
        if reason:
            self.skipTest(reason)
        source = self.file("walk.mid", SHORT_WALK)
        cases = [("terminal", signal.SIGTERM), ("terminal", signal.SIGINT), ("terminal", signal.SIGQUIT),
                 ("pipe", signal.SIGTERM), ("pipe", signal.SIGINT)]
        for output, sig in cases:
            with self.subTest(output=output, sig=sig.name), \
                    fuse_share.Share(SHARE_HELPER, source, self.work, "--delay-ms", 80, "--stall-from", 4096) as share:
                if output == "terminal":
                    with Job([CHECKER, share.path]) as job:
                        self.assertTrue(job.pump(until=lambda: reading_at(job.pid, 1), timeout=10),
                                        "no read of the walk")
                        job.pump(0.04)
                        job.signal(sig)
                        sent = time.monotonic()
                        job.wait_end(3)
                        self.assertAllowed(job, break_ending(sig), "")
                        self.assertLess(job.ended_at() - sent, 1.5, "ended only once the share answered")
                else:
                    ending, took = self.signal_into_pipe([CHECKER, share.path], sig,
                                                         lambda pid: lambda: reading_at(pid, 1), 0.04)
                    self.assertIn(ending, {-sig} if sig != signal.SIGINT else {255, -sig})
                    self.assertIsNotNone(took, "no ending within 5 s")
                    self.assertLess(took, 1.5, "ended only once the share answered")

    def signal_into_pipe(self, argv, sig, held_since, after):
        """Runs argv with its output into a pipe that is read; sends sig
        `after` seconds after held_since(pid)() first holds. Returns the
        ending (Popen's returncode, -N for signal N) and the seconds from
        the signal to the end (None: no end within 5 s)."""
        p = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            ready = held_since(p.pid)
            deadline = time.monotonic() + 10
            while not ready() and time.monotonic() < deadline:
                self.drain(p.stdout, 0.001)
            self.assertLess(time.monotonic(), deadline, "no call was held")
            self.drain(p.stdout, after)
            p.send_signal(sig)
            sent = time.monotonic()
            while p.poll() is None and time.monotonic() - sent < 5:
                self.drain(p.stdout, 0.005)
            took = time.monotonic() - sent if p.poll() is not None else None
        finally:
            p.kill()
            p.wait()
            p.stdout.close()
        return p.returncode, took

    @staticmethod
    def drain(stream, seconds):
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return
            if select.select([stream], [], [], left)[0] and not os.read(stream.fileno(), 1 << 16):
                time.sleep(left)

    def test_an_ending_into_a_pipe_nobody_reads_ends_within_a_second(self):
        # Plain output into a pipe that is never read, more lines than it
        # holds: the run waits in a write; the signal ends it within a
        # second, as the signal asks and not by SIGPIPE when the pipe's
        # reader closes after.
        path = self.file("tracks.mid", MANY_TRACKS)
        for sig, allowed in ((signal.SIGTERM, {-signal.SIGTERM}), (signal.SIGINT, {255}),
                             (signal.SIGHUP, {-signal.SIGHUP})):
            with self.subTest(sig.name):
                reader, writer = os.pipe()
                p = subprocess.Popen(emulator.command(CHECKER, path), stdin=subprocess.DEVNULL, stdout=writer)
                os.close(writer)
                try:
                    held = bytearray(4)
                    deadline = time.monotonic() + 10
                    while time.monotonic() < deadline:
                        fcntl.ioctl(reader, termios.FIONREAD, held)
                        if int.from_bytes(held, sys.byteorder) >= 60 * 1024:
                            break
                        time.sleep(0.01)
                    self.assertIsNone(p.poll(), "the run did not wait for the pipe")
                    time.sleep(0.2)
                    p.send_signal(sig)
                    sent = time.monotonic()
                    try:
                        p.wait(1.0)
                    except subprocess.TimeoutExpired:
                        pass
                    took = time.monotonic() - sent
                    ended = p.poll() is not None
                    os.close(reader)
                    reader = None
                    p.wait(5)
                finally:
                    if reader is not None:
                        os.close(reader)
                    p.kill()
                    p.wait()
                self.assertTrue(ended, f"no ending within a second of {sig.name} (then {p.returncode})")
                self.assertIn(p.returncode, allowed)
                self.assertLess(took, 1.0)


if __name__ == "__main__":
    unittest.main()
