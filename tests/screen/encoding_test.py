# SPDX-License-Identifier: MIT
"""The checker in the user's character encoding: on a pseudo-terminal
(xterm-256color) in UTF-8 and in other locales, with NO_COLOR, ended in the
middle of its frames, and in a real xterm in 8-bit mode under Xvfb."""

import curses
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import emulator  # noqa: E402
import leftovers  # noqa: E402
import midi_files as mf  # noqa: E402
import pty_terminal  # noqa: E402
from tmux_pane import expected_screen  # noqa: E402
from vt_screen import Screen  # noqa: E402

CHECKER = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build/trkprobe"
# A name whose UTF-8 holds CSI (CE 9B), OSC (D0 9D) and ST (D0 9C) for a
# terminal that takes bytes from 0x80 on as controls, a combining mark, then
# a stray 0xFF.
NAME = "fΛНМe\u0301".encode() + b"\xff.mid"
LOCALE_VARIABLES = ("LC_ALL", "LC_CTYPE", "LANG")
# The double lines of the panes as single ones, as the line-drawing set of
# an entry without double lines shows them.
SINGLE = str.maketrans("╔╗╚╝═║", "┌┐└┘─│")


def locale_env(**variables):
    """The environment's locale variables as given, the others taken out."""
    env = {name: None for name in LOCALE_VARIABLES}
    env.update(variables)
    return env


def panes(path_shown, tracks):
    top = [" Checking file : " + path_shown, f" Filesize      : {14 + 18 * tracks}", " Midiformat    : 1",
           f" Tracks        : {tracks}"]
    return [row.rstrip() for row in expected_screen(top, [mf.track_line(n, 10) for n in range(1, tracks + 1)]
                                                    + ["  FILE OK!"])][:24] + [""]


class Encodings(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="trkprobe-encoding-")
        cls.addClassCleanup(shutil.rmtree, cls.work, True)
        cls.path = os.path.join(cls.work.encode(), NAME)
        mf.write(cls.path, mf.header(tracks=2) + mf.track(10) + mf.track(10))
        # A name longer than two rows of the top pane, shortened in its middle.
        cls.long_path = os.path.join(cls.work.encode(), "Λ".encode() * 120 + b".mid")
        mf.write(cls.long_path, mf.header(tracks=2) + mf.track(10) + mf.track(10))
        # A locale of ISO-8859-1 of the test's own, where localedef can make one.
        cls.locales = os.path.join(cls.work, "locales")
        os.mkdir(cls.locales)
        made = shutil.which("localedef") is not None and subprocess.run(
            ["localedef", "-i", "en_US", "-f", "ISO-8859-1", os.path.join(cls.locales, "en_US.ISO-8859-1")],
            capture_output=True).returncode in (0, 1)
        cls.latin1 = made and os.path.isdir(os.path.join(cls.locales, "en_US.ISO-8859-1"))

    def pipe(self, env):
        full = {k: v for k, v in dict(os.environ, **env).items() if v is not None}
        return leftovers.run(emulator.command(CHECKER) + [self.path], 30, stdin=subprocess.DEVNULL,
                             capture_output=True, env=full).stdout

    def test_only_a_utf8_locale_sends_bytes_from_0x80_to_a_terminal(self):
        cases = [
            ("UTF-8", locale_env(LC_ALL="C.UTF-8"), True),
            ("C", locale_env(LC_ALL="C"), False),
            ("no locale set", locale_env(), False),
            ("LC_ALL=C over LANG=C.UTF-8", locale_env(LC_ALL="C", LANG="C.UTF-8"), False),
            ("LC_ALL=C.UTF-8 over LANG=C", locale_env(LC_ALL="C.UTF-8", LANG="C"), True),
            ("LC_CTYPE=C over LANG=C.UTF-8", locale_env(LC_CTYPE="C", LANG="C.UTF-8"), False),
            # Not installed: the name of the first variable set decides.
            ("a UTF-8 locale not installed", locale_env(LC_ALL="xx_XX.UTF-8", LANG="C"), True),
            ("a locale not installed, not UTF-8", locale_env(LC_ALL="xx_XX", LANG="C.UTF-8"), False),
        ]
        if self.latin1:
            cases.append(("ISO-8859-1", dict(locale_env(LC_ALL="en_US.ISO-8859-1"), LOCPATH=self.locales), False))
        piped = self.pipe(locale_env(LC_ALL="C.UTF-8"))
        self.assertIn(os.path.join(self.work, "fΛНМe\u0301\u2423.mid").encode(), piped)
        for what, env, utf8 in cases:
            with self.subTest(what):
                status, sent = pty_terminal.run(emulator.command(CHECKER) + [self.path], env=env)
                self.assertEqual(status, 0)
                screen = Screen(80, 25)
                screen.feed(sent)
                if utf8:
                    self.assertEqual(screen.lines(), panes(os.path.join(self.work, "fΛНМe\u0301\u2423.mid"), 2))
                else:
                    self.assertEqual([b for b in sent if b >= 0x80], [])
                    # Each byte of the name a "?", the frames in line drawing.
                    self.assertEqual(screen.lines(),
                                     [r.translate(SINGLE) for r in panes(os.path.join(self.work, "f??????e???.mid"), 2)])
                self.assertFalse(screen.in_line_drawing())
                self.assertEqual(self.pipe(env), piped, "a pipe gets the same bytes in every locale")
                status, sent = pty_terminal.run(emulator.command(CHECKER) + [self.long_path], env=env)
                screen = Screen(80, 25)
                screen.feed(sent)
                self.assertEqual([b for b in sent if b >= 0x80] if not utf8 else [], [])
                middle = ("Λ\u2026Λ" if utf8 else "?...?")
                self.assertIn(middle, screen.text(2) + screen.text(3), screen.lines()[:4])

    def test_no_color_sends_no_colour_and_blinks_still(self):
        with open(os.devnull, "w") as null:
            curses.setupterm("xterm-256color", null.fileno())
        colours = [curses.tparm(curses.tigetstr(cap), n) for cap in ("setaf", "setab", "setf", "setb")
                   if curses.tigetstr(cap) for n in range(16)]
        blink = curses.tigetstr("blink")
        for value, coloured in (("1", False), ("", True), (None, True)):
            with self.subTest(NO_COLOR=value):
                status, sent = pty_terminal.run(emulator.command(CHECKER) + [self.path],
                                                env=dict(locale_env(LC_ALL="C.UTF-8"), NO_COLOR=value))
                self.assertEqual(status, 0)
                self.assertEqual(any(c in sent for c in colours), coloured)
                self.assertIn(blink, sent)
                screen = Screen(80, 25)
                screen.feed(sent)
                self.assertEqual(screen.lines(), panes(os.path.join(self.work, "fΛНМe\u0301\u2423.mid"), 2))

    def test_an_ending_in_the_middle_of_the_frames_leaves_the_line_drawing_set(self):
        # An entry whose sgr0 keeps the character set, so that only its rmacs
        # leaves it; the walk slow, without tracks: after the track pane's
        # frame nothing is drawn until the ending.
        compiled = tempfile.mkdtemp(prefix="trkprobe-terminfo-")
        self.addCleanup(shutil.rmtree, compiled, True)
        with open(os.path.join(compiled, "src"), "w") as f:
            f.write("xterm-sgr0-keeps-acs|sgr0 without a charset,\n\tsgr0=\\E[m, use=xterm-256color,\n")
        subprocess.run(["tic", "-x", "-o", compiled, os.path.join(compiled, "src")], check=True, capture_output=True)
        path = os.path.join(self.work, "walk.mid")
        mf.write(path, mf.long_walk())
        env = dict(locale_env(LC_ALL="C"), TERMINFO=compiled)
        for how, status in (("SIGTERM", 128 + signal.SIGTERM), ("Ctrl-C", 255), ("SIGKILL", 128 + signal.SIGKILL)):
            with self.subTest(how):
                screen = Screen(80, 25)
                state = {}

                def watch(chunk, running):
                    screen.feed(chunk)
                    if "sent" not in state and screen.text(24).startswith("└"):
                        state["sent"] = True
                        time.sleep(0.1)
                        if how == "Ctrl-C":
                            running.send(b"\x03")
                        else:
                            os.kill(running.pid, getattr(signal, how))

                ended, sent = pty_terminal.run(mf.SLOW_READS + emulator.command(CHECKER, path), watch=watch,
                                               term="xterm-sgr0-keeps-acs", env=env)
                self.assertEqual(ended, status)
                self.assertIn(b"\x1b(0", sent)
                self.assertEqual([b for b in sent if b >= 0x80], [])
                self.assertFalse(screen.in_line_drawing(), sent[-60:])
                self.assertEqual(screen.text(10)[:1] + screen.text(24)[:1], "┌└")


TOOLS = ("Xvfb", "xterm", "xdotool")


@unittest.skipUnless(all(shutil.which(t) for t in TOOLS), "needs " + ", ".join(TOOLS) + " (scripts/setup.sh)")
class EightBitXterm(unittest.TestCase):
    """An xterm started without UTF-8 (+u8, LANG=C), which takes 0x80 to
    0x9F as C1 controls."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="trkprobe-xterm-")
        self.addCleanup(shutil.rmtree, self.work, True)
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
                                        "1024x768x24"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.addCleanup(self.stop, self.server)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            self.skipTest("Xvfb did not start")
        self.display = ":" + number

    @staticmethod
    def stop(process):
        process.kill()
        process.wait()

    @staticmethod
    def end_group(path):
        """Ends the process group of the xterm's shell, the checker's too,
        whose number the shell wrote to path: the xterm's end hangs up its
        terminal, which need not end them."""
        try:
            with open(path) as f:
                leftovers.kill_group(int(f.read()))
        except (OSError, ValueError):
            pass

    def x(self, *argv):
        return subprocess.run(list(argv), capture_output=True, text=True, errors="replace", timeout=30,
                              env=dict(os.environ, DISPLAY=self.display)).stdout.strip()

    def test_an_8_bit_xterm_gets_no_controls_and_shows_the_frames(self):
        # The name sets the window title where its OSC (D0 9D) and ST (D0 9C)
        # reach the terminal raw; the frames' UTF-8 holds DECID (E2 95 9A),
        # whose answer would arrive as typed input.
        name = "fН2;ownedМ.mid"
        path = os.path.join(self.work, name)
        mf.write(path, mf.header(tracks=1) + mf.track(10))
        title = "trkprobe-8-bit"
        w = self.work
        script = (f"echo $$ > {shlex.quote(w)}/group; cd {shlex.quote(w)}; {emulator.shell(CHECKER)} {shlex.quote(name)}; echo $? > rc; "
                  "stty -icanon -echo min 0 time 10; cat > typed; stty sane; touch done; sleep 60")
        env = {k: v for k, v in os.environ.items() if k not in LOCALE_VARIABLES}
        env.update(LANG="C", DISPLAY=self.display)
        self.addCleanup(self.end_group, os.path.join(w, "group"))
        term = subprocess.Popen(["xterm", "+u8", "-geometry", "80x25", "-T", title,
                                 "-xrm", "XTerm*VT100.translations: #override <Key>F12: print()",
                                 "-xrm", f"XTerm*printerCommand: cat > {w}/printed",
                                 "-xrm", "XTerm*printAttributes: 0", "-e", "sh", "-c", script],
                                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop, term)
        deadline = time.monotonic() + 30
        while not os.path.exists(os.path.join(w, "done")):
            self.assertLess(time.monotonic(), deadline, "the run in the xterm did not end")
            time.sleep(0.1)
        with open(os.path.join(w, "rc")) as f:
            self.assertEqual(f.read().strip(), "0")
        with open(os.path.join(w, "typed"), "rb") as f:
            self.assertEqual(f.read(), b"", "the terminal typed at the shell")
        window = self.x("xdotool", "search", "--pid", str(term.pid)).split()[0]
        self.assertEqual(self.x("xdotool", "getwindowname", window), title)
        # The screen as the xterm prints it: the line-drawing set as its
        # VT100 letters.
        self.x("xdotool", "windowfocus", "--sync", window)
        self.x("xdotool", "key", "F12")
        printed = os.path.join(w, "printed")
        while not (os.path.exists(printed) and os.path.getsize(printed) > 0):
            self.assertLess(time.monotonic(), deadline, "the xterm printed no screen")
            time.sleep(0.1)
        time.sleep(0.2)
        with open(printed, encoding="ascii") as f:
            rows = [row.rstrip() for row in f.read().split("\n")][:24]
        letters = str.maketrans("╔╗╚╝═║", "lkmjqx")
        shown = "f??2;owned??.mid"
        want = [r.translate(letters) for r in expected_screen(
            [" Checking file : " + shown, " Filesize      : 32", " Midiformat    : 1", " Tracks        : 1"],
            [mf.track_line(1, 10), "  FILE OK!"])][:24]
        self.assertEqual(rows, [r.rstrip() for r in want])


if __name__ == "__main__":
    unittest.main()
