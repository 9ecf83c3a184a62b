# SPDX-License-Identifier: MIT
"""Hostile and odd inputs through the built checker, each in plain output and
on a terminal (a tmux pane): every one ends in one of the checker's defined
endings, without hanging, and nothing from a name reaches the terminal or a
pipe as a control sequence."""

import os
import re
import shutil
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import leftovers  # noqa: E402
import midi_files as mf  # noqa: E402
from tmux_pane import Pane, quote, read_file  # noqa: E402
from scratch_dir import scratch_dir  # noqa: E402
import emulator  # noqa: E402

CHECKER = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build/trkprobe"
class Report:
    """Output that ends in the run-time error report for `code`."""

    def __init__(self, code, before=""):
        self.code, self.before = code, before

    def pattern(self, first):
        return re.compile(re.escape(first + self.before) +
                          f"Runtime error {self.code} at [0-9A-F]{{4}}:[0-9A-F]{{4}}\\.\r\n")
AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
IS_ROOT = os.geteuid() == 0 and shutil.which("setpriv") is not None

# What a name shows as: control characters, DEL, C1 controls and stray bytes
# as their glyphs.
GLYPHS = {0x07: "•", 0x08: "◘", 0x0A: "◙", 0x0D: "♪", 0x1B: "←", 0x7F: "⌂"}


def shown(name):
    text = name.decode("utf-8", errors="surrogateescape")
    out = []
    for ch in text:
        code = ord(ch)
        if code in GLYPHS:
            out.append(GLYPHS[code])
        elif code == 0xDCFF:  # 0xFF, a blank in code page 437: the open box
            out.append("\u2423")
        elif 0xDC80 <= code <= 0xDCFF:  # a byte that is not UTF-8
            out.append(bytes([code - 0xDC00]).decode("cp437"))
        elif 0x80 <= code <= 0x9F:
            out.append(bytes([code]).decode("cp437"))
        else:
            out.append(ch)
    return "".join(out)


class Hostile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = scratch_dir(cls, "hostile")
        w = cls.work
        cls.checker = os.path.join(w, "trkprobe")
        shutil.copy(CHECKER, cls.checker)
        os.chmod(cls.checker, 0o755)
        good = mf.header(tracks=1) + mf.track(4, b"\x00\xff\x2f\x00")
        os.mkfifo(os.path.join(w, "fifo"))
        os.symlink(os.path.join(w, "nowhere"), os.path.join(w, "dangling"))
        mf.write(os.path.join(w, "unreadable.mid"), good)
        os.chmod(os.path.join(w, "unreadable.mid"), 0o600)
        for name, size in (("sparse.mid", 3 << 30), ("sparse5.mid", 5 << 30)):
            with open(os.path.join(w, name), "wb") as f:
                f.write(good)
                f.truncate(size)
        mf.write(os.path.join(w, "top_bit.mid"), mf.header(length=0x80000006) + good[14:])
        mf.write(os.path.join(w, "huge_track.mid"), mf.header() + b"MTrk\x7f\xff\xff\xff" + bytes(8))
        deep = os.path.join(w, "d" * 120, "e" * 120)
        os.makedirs(deep)
        cls.long_name = os.path.join(deep, "f" * (300 - len(deep) - 1) + ".mid")[:300]
        mf.write(cls.long_name, good)
        for name in ("my song (final) .mid", "ääkkönen – 曲.mid"):
            mf.write(os.path.join(w, name), good)
        mf.write(os.path.join(w, "long.mid"), mf.long_walk((64 << 20) - 14))
        good_out = (" Filesize      : 26\n Midiformat    : 1\n Tracks        : 1\n"
                    + mf.track_line(1, 4) + "\n  FILE OK! \n")
        cant = " CAN'T OPEN FILE: {name}\n"
        b = lambda name: os.path.join(w, name).encode()  # noqa: E731
        # name, what it ends with after the " Checking file : " line (a
        # pattern when it holds a report), status, run as nobody.
        cls.cases = [
            ("a directory", w.encode(), cant, 0, False),
            ("a FIFO", b("fifo"), cant, 0, False),
            ("/dev/zero", b"/dev/zero", cant, 0, False),
            ("a dangling symbolic link", b("dangling"), cant, 0, False),
            ("a file the user may not read", b("unreadable.mid"), cant, 0, True),
            ("a sparse file of 3 GiB with a valid header", b("sparse.mid"), Report(215), 215, False),
            ("a sparse file of 5 GiB with a valid header", b("sparse5.mid"), Report(215), 215, False),
            ("a name of 300 characters", cls.long_name.encode(), good_out, 0, False),
            ("a name with blanks", b("my song (final) .mid"), good_out, 0, False),
            ("a name in UTF-8", b("ääkkönen – 曲.mid"), good_out, 0, False),
            ("a name with control characters and escape sequences",
             b("\x1b[2J\x1b]0;owned\x07\r\nx\x7f") + b"\xc2\x9b6n\xff\xfe", cant, 0, False),
            ("a name that backspaces over itself to show another", b("evil.mid" + "\b" * 8 + "nice.mid"),
             cant, 0, False),
            ("a header length with its top bit set", b("top_bit.mid"), Report(215), 215, False),
            ("a track length of 7F FF FF FF", b("huge_track.mid"),
             Report(215, " Filesize      : 30\n Midiformat    : 1\n Tracks        : 1\n"), 215, False),
        ]

    def check_plain(self, what, name, rest, status, as_nobody):
        if as_nobody and not IS_ROOT:
            self.skipTest("switching users needs root and setpriv")
        argv = (AS_NOBODY if as_nobody else []) + [w.encode() for w in emulator.command(self.checker)] + [name]
        r = leftovers.run(argv, 30, stdin=subprocess.DEVNULL, capture_output=True)
        out = r.stdout.decode("utf-8")
        self.assertEqual(r.returncode, status, what)
        first = " Checking file : " + shown(name) + "\n"
        if isinstance(rest, Report):
            self.assertRegex(out, rest.pattern(first), what)
        else:
            self.assertEqual(out, first + rest.format(name=shown(name)), what)
        self.assertNotIn("\x1b", out)

    def test_plain_output(self):
        for what, name, rest, status, as_nobody in self.cases:
            with self.subTest(what):
                self.check_plain(what, name, rest, status, as_nobody)

    def test_on_a_terminal(self):
        for what, name, rest, status, as_nobody in self.cases:
            if as_nobody and not IS_ROOT:
                continue
            with self.subTest(what):
                work = scratch_dir(self)
                with open(os.path.join(work, "arg"), "wb") as f:
                    f.write(name)
                w = quote(work)
                prefix = " ".join(AS_NOBODY) + " " if as_nobody else ""
                script = (f"name=$(cat {w}/arg; echo x); name=${{name%x}}; stty -g > {w}/before; "
                          f"{prefix}{emulator.shell(self.checker)} \"$name\"; echo $? > {w}/rc; "
                          f"stty -g > {w}/after; sleep 60")
                pane = Pane(f"exec bash --norc --noprofile -c {quote(script)}", work)
                try:
                    pane.wait_for("rc", timeout=30)
                    self.assertEqual(read_file(work, "rc"), str(status), what)
                    self.assertEqual(read_file(work, "after"), read_file(work, "before"), what)
                    screen = "\n".join(pane.rows())
                    # The panes stand: nothing in a name cleared the screen.
                    self.assertTrue(screen.startswith("╔"), screen)
                    self.assertNotEqual(pane.tmux("display", "-p", "-t", "t", "#{pane_title}").strip(), "owned")
                    key = ("Runtime error 215 at " if isinstance(rest, Report)
                           else "FILE OK!" if "FILE OK" in rest else "CAN'T OPEN FILE:")
                    self.assertIn(key, screen, what)
                finally:
                    pane.close()

    def test_ctrl_c_during_a_long_walk(self):
        path = os.path.join(self.work, "long.mid")
        with leftovers.popen(mf.SLOW_READS + emulator.command(self.checker, path), stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE) as p:
            # Once the statistics are out, the walk is under way or about to be.
            first = b"".join(p.stdout.readline() for _ in range(4))
            p.send_signal(signal.SIGINT)
            out, _ = leftovers.finish(p, 30)
        self.assertEqual(p.returncode, 255)
        self.assertEqual((first + out).decode(), f" Checking file : {path}\n Filesize      : {64 << 20}\n"
                         " Midiformat    : 1\n Tracks        : 1\n^C\n")
        work = scratch_dir(self)
        w = quote(work)
        script = (f"stty -g > {w}/before; {mf.SLOW_READS_WORDS}{emulator.shell(self.checker)} {quote(path)}; echo $? > {w}/rc; "
                  f"stty -g > {w}/after; sleep 60")
        pane = Pane(f"exec bash --norc --noprofile -c {quote(script)}", work)
        self.addCleanup(pane.close)
        pane.wait_for_walk()
        pane.send_keys("C-c")
        pane.wait_for("rc")
        self.assertEqual(read_file(work, "rc"), "255")
        self.assertEqual(read_file(work, "after"), read_file(work, "before"))
        self.assertEqual(sum(row.count("^C") for row in pane.rows()), 1)

    def test_a_closed_pipe_with_sigpipe_ignored_is_a_failed_write(self):
        # Ignored by the parent (this test program ignores it), SIGPIPE stays
        # ignored: the write fails with EPIPE and the run stops with 032,
        # the report on standard error.
        read_end, write_end = os.pipe()
        os.close(read_end)
        r = leftovers.run(emulator.command(self.checker, os.path.join(self.work, "long.mid")), 30,
                          stdin=subprocess.DEVNULL, stdout=write_end, stderr=subprocess.PIPE, restore_signals=False)
        os.close(write_end)
        self.assertEqual(r.returncode, 32)
        self.assertRegex(r.stderr.decode(), r"^Runtime error 032 at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n$")


if __name__ == "__main__":
    unittest.main()
