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

    @needs_strace
    @not_emulated
    def test_a_long_reset_is_sent_whole_on_a_signal_ending(self):
        # An entry whose scroll region's sequence is some 200 bytes long
        # (harmless cursor-visible sequences before it): SIGTERM during the
        # walk still sends the reset, the scroll region's included.
        compiled = tempfile.mkdtemp(prefix="trkprobe-terminfo-")
        self.addCleanup(shutil.rmtree, compiled, True)
        source = os.path.join(compiled, "src")
        with open(source, "w") as f:
            f.write("xterm-long-csr|a long csr,\n\tcsr=" + "\\E[?25h" * 30 + "\\E[%i%p1%d;%p2%dr, use=xterm-256color,\n")
        subprocess.run(["tic", "-x", "-o", compiled, source], check=True, capture_output=True)
        walk = self.file("walk.mid", mf.long_walk(4 << 20))
        with Job(mf.SLOW_READS + [CHECKER, walk], term="xterm-long-csr", env={"TERMINFO": compiled}) as job:
            self.assertTrue(job.pump(until=lambda: b"MTrk" in job.sent, timeout=10), "no track pane")
            job.pump(0.1)
            shown = len(job.sent)
            job.signal(signal.SIGTERM)
            job.wait_end(5)
            self.assertAllowed(job, {("killed", signal.SIGTERM)}, "SIGTERM")
            self.assertIn(b"\x1b[?25h" * 30 + b"\x1b[1;25r", bytes(job.sent[shown:]), "the reset was not sent")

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


def ending_of(sig):
    """The ending a signal sent alone gives: Ctrl-C's status, or the
    signal's own."""
    return ("exited", 255) if sig == signal.SIGINT else ("killed", sig)


def cpu_seconds(pid):
    """The processor time process pid has used so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def limit_cpu():
    """In a job's child before the program starts: a run that spins ends of
    SIGXCPU after a few seconds of processor time, whatever becomes of the
    test."""
    import resource
    resource.setrlimit(resource.RLIMIT_CPU, (8, 10))


class JobControl(unittest.TestCase):
    """The checker as a job of a shell with job control: the shell takes the
    terminal back at each stop, `fg`, `bg` and `kill %1` do what they do
    (kill sends the signal, then SIGCONT). An ending sent to a stopped job
    or to one in the background ends it within a moment of the continue,
    with the terminal's modes as found and nothing written to it."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="trkprobe-jobs-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.walk = mf.write(os.path.join(self.work, "walk.mid"), SHORT_WALK)

    def job(self, **options):
        return Job(mf.SLOW_READS + [CHECKER, self.walk], job_control=True, prepare=limit_cpu, **options)

    def assertEndsSoon(self, job, sig, since, what):
        job.wait_end(5)
        self.assertEqual(job.ending, ending_of(sig), f"{what}: {describe(job.ending)} after {[e[:2] for e in job.events]}")
        self.assertLess(job.ended_at() - since, 0.5, f"{what}: ended late")
        self.assertEqual(modes_changed(job.before, job.modes()), "", f"{what}: the terminal's modes after the run")

    @needs_strace
    @not_emulated
    def test_an_ending_sent_to_a_stopped_or_background_job_ends_it(self):
        # How the job is put aside, then the signal `kill %1` sends.
        def ctrl_z(job):
            job.send(b"\x1a")
            self.assertTrue(job.wait_stop(1, 5), "Ctrl-Z did not stop the run")

        def ctrl_z_then_bg(job):
            ctrl_z(job)
            job.bg()
            self.assertTrue(job.wait_stop(2, 5), "continued in the background, the panes did not stop again")
            self.assertEqual(job.stops()[-1][1], signal.SIGTTOU)

        def started_in_background(job):
            self.assertTrue(job.wait_stop(1, 5), "the panes in the background did not stop")

        cases = [("Ctrl-Z", ctrl_z, False, sig) for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT)] + [
            ("Ctrl-Z, bg", ctrl_z_then_bg, False, signal.SIGTERM),
            ("started with &", started_in_background, True, signal.SIGTERM),
        ]
        for what, put_aside, background, sig in cases:
            what = f"{what}, kill -{sig.name[3:]} %1"
            with self.subTest(what), self.job(background=background) as job:
                if not background:
                    self.assertTrue(job.pump(until=lambda: b"Tracks" in job.sent, timeout=10), "no panes")
                put_aside(job)
                self.assertEqual(modes_changed(job.before, job.modes()), "", f"{what}: the modes while stopped")
                shown = len(job.sent)
                job.pump(0.2)
                job.kill_job(sig)
                self.assertEndsSoon(job, sig, time.monotonic(), what)
                self.assertEqual(job.sent[shown:], b"", f"{what}: written to the terminal from the background")

    @needs_strace
    @not_emulated
    def test_a_stopped_job_continued_in_the_foreground_goes_on(self):
        with self.job() as job:
            self.assertTrue(job.pump(until=lambda: b"Tracks" in job.sent, timeout=10), "no panes")
            job.send(b"\x1a")
            self.assertTrue(job.wait_stop(1, 5), "Ctrl-Z did not stop the run")
            job.pump(0.2)
            job.fg()
            self.assertEqual(job.wait_end(20), ("exited", 0))
            self.assertEqual(len(job.stops()), 1, "stopped again in the foreground")
            self.assertIn(b"FILE OK!", job.sent)

    @needs_strace
    @not_emulated
    def test_an_orphaned_stopped_job_ends_by_the_hang_up_or_waits_without_a_processor(self):
        # The job of an inner shell, stopped with Ctrl-Z; the inner shell
        # exits, which orphans the job's process group: the kernel sends it
        # SIGHUP and SIGCONT. With SIGHUP at its default the run ends by it;
        # ignored (nohup), the run may not go on and its stop is dropped: it
        # waits without spinning until an ending comes.
        for hangup in (signal.SIG_DFL, signal.SIG_IGN):
            with self.subTest(sighup="ignored" if hangup == signal.SIG_IGN else "default"):
                self.orphan_case(hangup)

    def orphan_case(self, hangup):
        import ctypes
        libc = ctypes.CDLL(None, use_errno=True)
        # The orphaned job is reparented here, outside its session, so that
        # its ending can be waited for.
        PR_SET_CHILD_SUBREAPER = 36
        self.assertEqual(libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0)
        master, slave = os.openpty()
        before = termios.tcgetattr(slave)
        report_r, report_w = os.pipe()
        go_r, go_w = os.pipe()
        outer = os.fork()
        if outer == 0:
            try:
                os.close(master)
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                for sig in (signal.SIGTTOU, signal.SIGTTIN, signal.SIGTSTP, signal.SIGHUP):
                    signal.signal(sig, signal.SIG_IGN)
                inner = os.fork()
                if inner == 0:
                    # The inner shell: a job of the outer one, in a group of
                    # its own; it starts the checker as its own job.
                    os.setpgid(0, 0)
                    job = os.fork()
                    if job == 0:
                        os.setpgid(0, 0)
                        os.tcsetpgrp(slave, os.getpid())
                        for sig in (signal.SIGTTOU, signal.SIGTTIN, signal.SIGTSTP, signal.SIGPIPE, signal.SIGXFSZ):
                            signal.signal(sig, signal.SIG_DFL)
                        signal.signal(signal.SIGHUP, hangup)
                        limit_cpu()
                        for fd in (0, 1, 2):
                            os.dup2(slave, fd)
                        os.execvp(mf.SLOW_READS[0], mf.SLOW_READS + [CHECKER, self.walk])
                    os.setpgid(job, job)
                    os.write(report_w, f"{job}\n".encode())
                    _, status = os.waitpid(job, os.WUNTRACED)
                    os.tcsetpgrp(slave, os.getpgrp())
                    os.write(report_w, b"stopped\n" if os.WIFSTOPPED(status) else b"ended\n")
                    os.read(go_r, 1)
                    os._exit(0)
                os.waitpid(inner, 0)
                # The session stays, its terminal open, until the test ends.
                os.read(go_r, 1)
            finally:
                os._exit(0)
        os.close(slave)
        os.close(report_w)
        reports = os.fdopen(report_r)
        self.addCleanup(reports.close)
        try:
            job = int(reports.readline())
            self.addCleanup(lambda: os.killpg(job, signal.SIGKILL) if os.path.exists(f"/proc/{job}") else None)
            shown = b""
            deadline = time.monotonic() + 10
            while b"Tracks" not in shown and time.monotonic() < deadline:
                if select.select([master], [], [], 0.05)[0]:
                    shown += os.read(master, 65536)
            self.assertIn(b"Tracks", shown, "no panes")
            os.write(master, b"\x1a")
            self.assertEqual(reports.readline().strip(), "stopped", "Ctrl-Z did not stop the run")
            # The inner shell exits.
            os.write(go_w, b"x")
            if hangup == signal.SIG_DFL:
                status = self.wait_for(job, 3)
                self.assertIsNotNone(status, "the hang-up did not end the orphaned run")
                self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGHUP,
                                f"ended with status {status:#x}")
            else:
                time.sleep(0.5)
                self.assertIsNone(self.wait_for(job, 0), "the run ended though SIGHUP was ignored")
                used = cpu_seconds(job)
                time.sleep(2)
                self.assertLess(cpu_seconds(job) - used, 0.2, "the orphaned run spins")
                os.kill(job, signal.SIGTERM)
                status = self.wait_for(job, 1)
                self.assertIsNotNone(status, "SIGTERM did not end the orphaned run")
                self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGTERM,
                                f"ended with status {status:#x}")
            self.assertEqual(modes_changed(before, termios.tcgetattr(master)), "", "the terminal's modes")
        finally:
            os.write(go_w, b"xx")
            os.close(go_w)
            os.close(master)
            os.waitpid(outer, 0)

    @staticmethod
    def wait_for(pid, seconds):
        """The wait status of child pid once it ends within seconds, or None."""
        deadline = time.monotonic() + seconds
        while True:
            try:
                done, status = os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                # Not reparented here yet: its parent is on its way out.
                done, status = 0, 0
            if done == pid:
                return status
            if time.monotonic() >= deadline:
                return None
            time.sleep(0.01)

    def test_ctrl_z_on_a_hung_read_gives_the_terminal_back_and_endings_still_act(self):
        # The walk's second read never answered, as on a hung server: Ctrl-Z
        # gives the terminal back at once (the read holds the run, which
        # cannot stop), and every ending signal still ends the run soon.
        reason = fuse_share.unusable(SHARE_HELPER)
        if reason:
            self.skipTest(reason)
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(sig.name), \
                    fuse_share.Share(SHARE_HELPER, self.walk, self.work, "--stall-from", 4096) as share, \
                    Job([CHECKER, share.path], job_control=True, prepare=limit_cpu) as job:
                self.assertTrue(job.pump(until=lambda: fuse_share.in_request(job.pid), timeout=10), "no hung read")
                job.pump(0.2)
                job.send(b"\x1a")
                self.assertTrue(job.pump(until=lambda: job.modes() == job.before, timeout=1),
                                "Ctrl-Z did not give the terminal back")
                job.pump(0.3)
                if sig == signal.SIGINT:
                    job.send(b"\x03")
                else:
                    job.signal(sig)
                self.assertEndsSoon(job, sig, time.monotonic(), sig.name)

    def test_ctrl_z_during_a_slow_read_stops_the_run_once_the_read_returns(self):
        # Every read of the share answered 600 ms late: Ctrl-Z during one
        # gives the terminal back at once, the run stops when the read
        # returns, and `fg` brings it back to its own end.
        reason = fuse_share.unusable(SHARE_HELPER)
        if reason:
            self.skipTest(reason)
        small = mf.write(os.path.join(self.work, "small.mid"), mf.header(tracks=2) + mf.track(5) + mf.track(6))
        with fuse_share.Share(SHARE_HELPER, small, self.work, "--delay-ms", 600) as share, \
                Job([CHECKER, share.path], job_control=True, prepare=limit_cpu) as job:
            self.assertTrue(job.pump(until=lambda: b"Checking" in job.sent and fuse_share.in_request(job.pid),
                                     timeout=10), "no read waiting")
            job.pump(0.05)
            job.send(b"\x1a")
            self.assertTrue(job.pump(until=lambda: job.modes() == job.before, timeout=0.5),
                            "Ctrl-Z did not give the terminal back")
            self.assertTrue(job.wait_stop(1, 3), "the run did not stop once the read returned")
            self.assertEqual(modes_changed(job.before, job.modes()), "", "the modes while stopped")
            job.fg()
            self.assertEqual(job.wait_end(20), ("exited", 0), describe(job.ending))
            self.assertEqual(len(job.stops()), 1, "stopped again in the foreground")
            self.assertEqual(modes_changed(job.before, job.modes()), "", "the modes after the run")

    @needs_strace
    @not_emulated
    def test_signals_that_come_together_act_in_order_and_none_sent_before_the_end_is_lost(self):
        # The signal thread held by strace as it starts its second wait
        # (after a resize woke it), and each one after: the signals sent
        # meanwhile are all pending when it takes the first, and taking the
        # next is slow. SIGTERM and Ctrl-C together end as SIGTERM, though
        # SIGINT's number is lower. Then Ctrl-C alone with the signal thread
        # held until the run is over: the working thread takes it before
        # its verdict.
        long_walk = mf.write(os.path.join(self.work, "long.mid"), mf.long_walk(4 << 20, start=mf.header(tracks=2) + mf.track(5) + mf.track(6)))
        # What, the signals, the hold of the signal thread's waits (which,
        # for how long), the file, the ending.
        cases = [("TERM and INT together", (signal.SIGTERM, signal.SIGINT), "2+", 300, long_walk,
                  ("killed", signal.SIGTERM)),
                 ("INT before the end", (signal.SIGINT,), "2", 1500, self.walk, ("exited", 255))]
        for what, signals, held, hold_ms, path, expected in cases:
            hold = ["strace", "-f", "-D", "-qq", "-o", os.devnull, "-e", "trace=pread64,preadv2,rt_sigtimedwait",
                    "-e", "inject=pread64,preadv2:delay_exit=20000",
                    "-e", f"inject=rt_sigtimedwait:delay_enter={hold_ms * 1000}:when={held}"]
            with self.subTest(what), Job(hold + [CHECKER, path], prepare=limit_cpu) as job:
                self.assertTrue(job.pump(until=lambda: b"Tracks" in job.sent, timeout=10), "no panes")
                job.signal(signal.SIGWINCH)
                job.pump(0.1)
                for sig in signals:
                    job.signal(sig)
                job.wait_end(10)
                self.assertEqual(job.ending, expected, f"{what}: {describe(job.ending)}")
                self.assertEqual(modes_changed(job.before, job.modes()), "", f"{what}: the terminal's modes")
                if expected == ("exited", 255):
                    self.assertNotIn(b"FILE OK!", job.sent, f"{what}: the verdict was written")


if __name__ == "__main__":
    unittest.main()
