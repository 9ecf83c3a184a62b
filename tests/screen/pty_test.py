# SPDX-License-Identifier: MIT
"""The renderer on a pseudo-terminal (xterm-256color), read back through a
small terminal emulator of the test's own: what it sends for a scrolling
list, and that the emulated screen equals the model."""

import fcntl
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import emulator  # noqa: E402
import midi_files as mf  # noqa: E402
import pty_terminal  # noqa: E402
from scratch_dir import scratch_dir  # noqa: E402
from tmux_pane import expected_screen as pane_screen, frame  # noqa: E402
from vt_screen import Screen, is_mark  # noqa: E402

CHECKER = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build/trkprobe"
DRIVER = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build/tests/screen_render_driver"
TRACK_HEADER = ' "MTrk searching" '
# PC colour order to the terminal's colour numbers.
ANSI = [0, 4, 2, 6, 1, 5, 3, 7]
# A sanitizer build reserves more address space than any limit below.
with open(CHECKER, "rb") as _f:
    ASAN = b"__asan_init" in _f.read()
# Bytes one listed line may cost when it is an update of its own.
LINE_BOUND = 100


def emulate(data, width=80, height=25):
    screen = Screen(width, height)
    screen.feed(data)
    return screen


def expected_screen(top_lines, track_lines):
    return [r.rstrip() for r in pane_screen(top_lines, track_lines)]


def pane_cells(text, width=78):
    """A text written from the start of the top pane's window, cell by cell
    with the frame's sides, a row for each `width` cells: each character
    with the marks after it."""
    cells = []
    for ch in text:
        if is_mark(ch) and cells:
            cells[-1] += ch
        else:
            cells.append(ch)
    rows = [cells[i:i + width] for i in range(0, len(cells), width)]
    return [["║"] + row + [" "] * (width - len(row)) + ["║"] for row in rows]


class Renderer(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="trkprobe-pty-")
        self.addCleanup(lambda: [os.remove(os.path.join(self.work, f)) for f in os.listdir(self.work)]
                        and None or os.rmdir(self.work))

    def drive(self, lines, mode):
        """The driver's run: the emulated screen and the model it ended with
        (rows of (text, attributes))."""
        model_file = os.path.join(self.work, "model")
        status, data = pty_terminal.run(emulator.command(DRIVER, str(lines), mode, model_file))
        self.assertEqual(status, 0)
        with open(model_file, encoding="utf-8") as f:
            model = []
            for line in f.read().split("\n")[:-1]:
                attrs, text = line.split("\t")
                model.append((text, [int(attrs[i:i + 2], 16) for i in range(0, len(attrs), 2)]))
        return emulate(data), model, data

    def assertScreenIsModel(self, screen, model):
        self.assertEqual(screen.lines(), [text.rstrip() for text, _ in model])
        for y, (text, attrs) in enumerate(model, 1):
            for x, attr in enumerate(attrs, 1):
                cell = screen.cell(x, y)
                bright = 8 if attr & 8 else 0
                want_bg = ANSI[(attr >> 4) & 7]
                if cell.ch == " ":
                    self.assertEqual(cell.bg, want_bg, f"background at {x},{y}")
                else:
                    self.assertEqual((cell.fg, cell.bg, cell.blink),
                                     (ANSI[attr & 7] + bright, want_bg, bool(attr & 128)), f"cell {x},{y}")

    def test_a_scrolling_list_sends_one_scroll_per_line_in_its_region(self):
        # Every line its own update, then updates left to the frame pacing,
        # with many lines (more than the pane holds) in one update.
        for lines, mode in ((40, "each"), (2000, "paced"), (5, "each")):
            with self.subTest(lines=lines, mode=mode):
                screen, model, data = self.drive(lines, mode)
                self.assertScreenIsModel(screen, model)
                self.assertEqual((screen.top, screen.bottom), (1, 25), "scroll region left set")
                self.assertEqual((screen.x, screen.y), (1, 25))
                # Before drawing, the screen's rows went into the scrollback.
                feed = [s for s in screen.scrolls if (s[1], s[2]) == (1, 25)]
                self.assertEqual(len(feed), 25)
                pane = [s for s in screen.scrolls if (s[1], s[2]) != (1, 25)]
                self.assertTrue(all((s[1], s[2]) == (11, 23) for s in pane), pane[:3])
                if mode == "paced":
                    self.assertLess(len(pane), lines - 12)
                    continue
                self.assertEqual(len(pane), max(lines - 12, 0))
                # The region is set once for each update that scrolls, and
                # reset before the next.
                sets = [(t, b) for _, t, b in screen.region_sets]
                self.assertEqual(sets.count((11, 23)), len(pane))
                # (The last reset is the tidy-up's.)
                self.assertEqual(sets[sets.index((11, 23)):-1] if pane else [],
                                 [(11, 23), (1, 25)] * len(pane))
                costs = [b[0] - a[0] for a, b in zip(pane, pane[1:])]
                # The first scrolling update also has the terminal keep the
                # cursor for the ones after it.
                if len(costs) > 1:
                    self.assertLessEqual(max(costs[1:]), LINE_BOUND, costs)

    def test_a_paced_list_sends_at_most_one_update_a_frame(self):
        # A line every millisecond for about a third of a second: the list
        # goes out in updates at most 15 ms apart, each with the lines since
        # the last, at no more bytes a line than lines of their own.
        lines = 300
        screen, model, _ = self.drive(lines, "slow")
        self.assertScreenIsModel(screen, model)
        with open(os.path.join(self.work, "model.sent")) as f:
            writes, sent, nanoseconds = (int(n) for n in f.read().split())
        frames = nanoseconds // 15_000_000
        self.assertLessEqual(writes, frames + 1, (writes, nanoseconds))
        self.assertGreaterEqual(writes, 2, "no update while the list ran")
        self.assertLessEqual(sent, LINE_BOUND * lines, (sent, writes))


class CheckerOnTerminal(unittest.TestCase):
    def setUp(self):
        self.path = os.path.join(tempfile.mkdtemp(prefix="trkprobe-pty-"), "f.mid")
        self.addCleanup(lambda: (os.remove(self.path), os.rmdir(os.path.dirname(self.path))))

    def test_a_kill_between_updates_leaves_the_whole_screen_as_scroll_region(self):
        # A list that scrolls, then a long walk: killed once the list shows.
        tracks = b"".join(mf.track(n) for n in range(1, 21))
        mf.write(self.path, mf.header(tracks=20) + tracks + mf.long_walk()[14:])
        screen = Screen(80, 25)

        def watch(chunk, running):
            screen.feed(chunk)
            if screen.text(22).startswith("║" + mf.track_line(20, 20)):
                os.kill(running.pid, signal.SIGKILL)

        status, _ = pty_terminal.run(mf.SLOW_READS + emulator.command(CHECKER, self.path), watch=watch)
        self.assertEqual(status, 128 + signal.SIGKILL)
        self.assertEqual((screen.top, screen.bottom), (1, 25))
        self.assertEqual(screen.lines()[9:11], [frame(80, TRACK_HEADER), "║" + mf.track_line(9, 9).ljust(78) + "║"])

    def test_a_terminal_shrunk_during_a_list_shows_the_part_that_fits(self):
        tracks = b"".join(mf.track(n) for n in range(1, 21))
        data = mf.header(tracks=20) + tracks + mf.long_walk()[14:]
        mf.write(self.path, data)
        top = [" Checking file : " + self.path, f" Filesize      : {len(data)}", " Midiformat    : 1",
               " Tracks        : 20"]
        listed = [row[:60].rstrip() for row in expected_screen(top, [mf.track_line(n, n) for n in range(9, 21)])]
        stopped = expected_screen(top, [mf.track_line(n, n) for n in range(10, 21)] + ["^C"])
        clipped = [row[:60].rstrip() for row in stopped[:20]]
        screen = Screen(80, 25)
        state = {"resized": False, "stopped": False}

        def watch(chunk, running):
            screen.feed(chunk)
            if not state["resized"] and screen.text(22).startswith("║" + mf.track_line(20, 20)):
                state["resized"] = True
                screen.resize(60, 20)
                running.resize(60, 20)
            elif state["resized"] and not state["stopped"] and screen.lines() == listed[:20]:
                state["stopped"] = True
                os.kill(running.pid, signal.SIGINT)

        status, _ = pty_terminal.run(mf.SLOW_READS + emulator.command(CHECKER, self.path), watch=watch)
        self.assertEqual(status, 255)
        # The ^C on the model's row 23 lies outside: the cursor goes to the
        # terminal's bottom row, the region covers its 20 rows.
        self.assertEqual(screen.lines(), clipped)
        self.assertEqual((screen.x, screen.y), (1, 20))
        self.assertEqual((screen.top, screen.bottom), (1, 20))

    @unittest.skipIf(emulator.WORDS, "reads the signal dispositions in /proc, which under an emulator are its own")
    def test_sigwinch_ignored_at_start_stays_ignored(self):
        # As a job started with SIGWINCH ignored: the run leaves it ignored
        # (no handler; blocked, a resize is dropped when it comes); otherwise
        # the run takes it to follow resizes (its own thread takes it, the
        # working thread blocking it).
        mf.write(self.path, mf.long_walk(start=mf.header(tracks=2) + mf.track(4)))
        winch = 1 << (signal.SIGWINCH - 1)
        for ignored in (True, False):
            with self.subTest(ignored=ignored):
                seen = {}

                def watch(chunk, running):
                    # The handlers are set before anything is written.
                    if seen:
                        return
                    with open(f"/proc/{running.pid}/status") as f:
                        fields = dict(line.split(":\t", 1) for line in f.read().splitlines() if ":\t" in line)
                    seen["ignored"] = int(fields["SigIgn"], 16) & winch != 0
                    caught = int(fields["SigCgt"], 16) & winch != 0
                    seen["caught"] = caught or (not seen["ignored"] and int(fields["SigBlk"], 16) & winch != 0)
                    os.kill(running.pid, signal.SIGKILL)

                previous = signal.signal(signal.SIGWINCH, signal.SIG_IGN if ignored else signal.SIG_DFL)
                try:
                    # The reads slowed, so that the run is still going when
                    # its first output is seen, however busy the machine.
                    status, _ = pty_terminal.run(mf.SLOW_READS + emulator.command(CHECKER, self.path),
                                                 watch=watch)
                finally:
                    signal.signal(signal.SIGWINCH, previous)
                self.assertEqual(status, 128 + signal.SIGKILL)
                self.assertEqual(seen, {"ignored": ignored, "caught": not ignored})

    def test_a_huge_terminal_shows_the_panes_in_its_top_left_corner(self):
        data = mf.header(tracks=2) + mf.track(100) + mf.track(200)
        mf.write(self.path, data)
        status, sent = pty_terminal.run(emulator.command(CHECKER, self.path), width=65535, height=65535)
        self.assertEqual(status, 0)
        screen = Screen(65535, 65535)
        screen.feed(sent)
        self.assertEqual(screen.lines(25, 80), expected_screen(
            [" Checking file : " + self.path, " Filesize      : 330", " Midiformat    : 1", " Tracks        : 2"],
            [mf.track_line(1, 100), mf.track_line(2, 200), "  FILE OK!"])[:24] + [""])
        # The model's bottom row, 1024; the region for the whole terminal.
        self.assertEqual((screen.x, screen.y), (1, 1024))
        self.assertEqual((screen.top, screen.bottom), (1, 65535))

    def test_an_ending_signal_with_the_output_held_ends_within_a_second(self):
        # The terminal held with Ctrl-S (XOFF) during a list that scrolls and
        # during a silent walk, and a stop sent with the ending signal: the
        # ending wins, the terminal's modes are given back, nothing waits for
        # Ctrl-Q. With standard output non-blocking and the terminal free
        # again at once, the reset bytes still reach it.
        listed = mf.header(tracks=400) + b"".join(mf.track(n) for n in range(400)) + mf.long_walk()[14:]
        walk = mf.long_walk()
        # What is sent, and how the output is held: "held" until long after
        # the deadline, "free" (the two signals then come while updates are
        # pending, where both are noted), "non-blocking" and freed at once.
        cases = [
            ("during the list", listed, [signal.SIGTERM], "held"),
            ("during a silent walk", walk, [signal.SIGTERM], "held"),
            ("TERM then TSTP during the list", listed, [signal.SIGTERM, signal.SIGTSTP], "held"),
            ("TERM then TSTP during a silent walk", walk, [signal.SIGTERM, signal.SIGTSTP], "held"),
        ] + [
            # A few times: the pair does not always come while both are noted.
            (f"TERM then TSTP during the list, output free ({n})", listed, [signal.SIGTERM, signal.SIGTSTP], "free")
            for n in range(1, 5)
        ] + [
            ("non-blocking output, freed at once", walk, [signal.SIGTERM], "non-blocking"),
            # Held from the first bytes of a short run: it waits to give the
            # modes back once its output has drained.
            ("at the end of a short run", mf.header(tracks=1) + mf.track(5), [signal.SIGTERM], "from the start"),
        ]
        for what, data, signals, hold in cases:
            non_blocking = hold == "non-blocking"
            with self.subTest(what):
                mf.write(self.path, data)
                screen = Screen(80, 25)
                state = {"sent": None}

                def prepare():
                    if hold == "from the start":
                        termios.tcflow(1, termios.TCOOFF)
                    if non_blocking:
                        fcntl.fcntl(1, fcntl.F_SETFL, fcntl.fcntl(1, fcntl.F_GETFL) | os.O_NONBLOCK)

                def watch(chunk, running):
                    screen.feed(chunk)
                    if hold == "from the start" and "held" not in state:
                        state["held"] = True
                        state["kill"] = threading.Timer(0.5, lambda: os.kill(running.pid, signal.SIGTERM))
                        state["kill"].start()
                        state["sent"] = time.monotonic() + 0.5
                        state["free"] = threading.Timer(3.0, lambda: running.send(b"\x11"))
                        state["free"].start()
                    elif state["sent"] is None and hold == "free" and "Trk " in screen.text(11):
                        for sig in signals:
                            os.kill(running.pid, sig)
                        state["sent"] = time.monotonic()
                    elif state["sent"] is None and hold != "free" and " Tracks" in screen.text(5):
                        time.sleep(0.3)
                        running.send(b"\x13")
                        time.sleep(0.2)
                        for sig in signals:
                            os.kill(running.pid, sig)
                        state["sent"] = time.monotonic()
                        if non_blocking:
                            time.sleep(0.02)
                            running.send(b"\x11")
                        else:
                            # Freed only long after the deadline, so that a
                            # run held by the terminal still ends.
                            state["free"] = threading.Timer(3.0, lambda: running.send(b"\x11"))
                            state["free"].start()

                def ended(running):
                    state["ended"] = time.monotonic()
                    state["echoes"] = running.echoes()

                try:
                    status, _ = pty_terminal.run(mf.SLOW_READS + emulator.command(CHECKER, self.path), watch=watch,
                                                  ended=ended, prepare=prepare)
                finally:
                    for timer in ("free", "kill"):
                        if timer in state:
                            state[timer].cancel()
                self.assertEqual(status, 128 + signal.SIGTERM)
                self.assertLess(state["ended"] - state["sent"], 1.0)
                self.assertTrue(state["echoes"], "echo left off")
                if non_blocking:
                    self.assertEqual((screen.top, screen.bottom), (1, 25), "scroll region left set")

    def test_a_terminal_that_reports_no_size_takes_lines_and_columns_within_bounds(self):
        # A size of 0 x 0 (a serial console): terminfo takes LINES and
        # COLUMNS, which are bounded like the terminal's own size.
        mf.write(self.path, mf.header(tracks=1) + mf.track(5))
        for size in ("2147483647", "2000000", "1025"):
            with self.subTest(size=size):
                started = time.monotonic()
                status, sent = pty_terminal.run(emulator.command(CHECKER, self.path), width=0, height=0, timeout=20,
                                                env={"LINES": size, "COLUMNS": size})
                self.assertEqual(status, 0)
                self.assertLess(time.monotonic() - started, 5.0)
                # The feeds into the scrollback: the model's height at most.
                self.assertLess(sent.count(b"\n"), 1100)
                self.assertIn(b"FILE OK!", sent)

    def test_crafted_terminal_entries_end_normally(self):
        # Capabilities whose parameters are strings or longs: taken as absent.
        mf.write(self.path, mf.header(tracks=1) + mf.track(5))
        compiled = tempfile.mkdtemp(prefix="trkprobe-terminfo-")
        self.addCleanup(shutil.rmtree, compiled, True)
        for name, caps in (("crafted-cup", "cup=%p1%s%p2%s"), ("crafted-setaf", "setaf=%p1%s"),
                           ("crafted-setaf-long", "setaf=%p1%l%d")):
            with self.subTest(caps):
                source = os.path.join(compiled, name + ".src")
                with open(source, "w") as f:
                    f.write(f"{name}|crafted,\n\t{caps}, use=xterm-256color,\n")
                subprocess.run(["tic", "-x", "-o", compiled, source], check=True, capture_output=True)
                status, sent = pty_terminal.run(emulator.command(CHECKER, self.path), term=name, env={"TERMINFO": compiled})
                self.assertEqual(status, 0)
                self.assertIn(b"FILE OK!", sent)

    @unittest.skipIf(ASAN, "address-space limits do not suit a sanitizer build")
    @unittest.skipIf(emulator.WORDS, "limits the address space, which under an emulator is the emulator's")
    def test_memory_running_out_on_a_huge_terminal_ends_as_a_run_time_stop(self):
        mf.write(self.path, mf.header(tracks=1) + mf.track(5))
        # The lowest limits strike in the terminal library's start (a
        # dynamically linked program's first allocations are there), the
        # others in the model of a 1024 x 1024 terminal. Below what the
        # dynamic loader needs to map the libraries the program never starts.
        started = 0
        for kilobytes in range(4 << 10, 24 << 10, 256):
            def limit():
                resource.setrlimit(resource.RLIMIT_AS, (kilobytes << 10, kilobytes << 10))
                resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

            # A run takes milliseconds: one that hangs ends the test, not
            # only its row, so that the test's time stays bounded.
            status, sent = pty_terminal.run([CHECKER, self.path], width=1024, height=1024, prepare=limit,
                                            timeout=10)
            with self.subTest(kilobytes=kilobytes):
                if status == 127 and b"error while loading shared libraries" in sent:
                    continue
                started += 1
                # Either the run had enough, or it ends as the run-time stop
                # for memory, the terminal's modes given back.
                if status != 0:
                    self.assertEqual(status, 12, sent[-300:])
                    self.assertIn(b"Runtime error 012 at ", sent)
        self.assertGreater(started, 0)


class Names(unittest.TestCase):
    def test_a_name_shows_its_marks_in_its_characters_cells_and_its_format_characters_as_stand_ins(self):
        # Each name as the top pane's rows show it, cell by cell up to the
        # frame's edge; the emulator takes no mark without a character before
        # it on its row, and no bidi control or byte order mark.
        work = scratch_dir(self, "names")
        cases = [
            ("decomposed", "cafe\u0301.mid", "cafe\u0301.mid"),
            ("two marks on one character", "a\u0323\u0302.mid", "a\u0323\u0302.mid"),
            ("Persian, with a non-joiner", "\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645.mid",
             "\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645.mid"),
            ("bidi controls and the byte order mark", "\u202egpj.mid\u2067\ufeff\u200f",
             "\ufffdgpj.mid\ufffd\ufffd\ufffd"),
            # The character in the window's last column, its mark after the wrap.
            ("a mark at the wrap", "n" * 60 + "e\u0301x.mid", "n" * 60 + "e\u0301x.mid"),
            # Longer than two rows (so no such file): the cuts keep each mark with its character.
            ("shortened at marks", "e\u0301" * 150, "e\u0301" * 68 + "\u2026" + "e\u0301" * 69),
        ]
        for what, name, shown in cases:
            with self.subTest(what):
                if what != "shortened at marks":
                    mf.write(os.path.join(work, name), mf.header(tracks=1) + mf.track(4))
                status, sent = pty_terminal.run(emulator.command(CHECKER, name), prepare=lambda: os.chdir(work))
                self.assertEqual(status, 0)
                screen = Screen(80, 25)
                screen.feed(sent)
                want = pane_cells(" Checking file : " + shown)
                got = [[screen.cell(x, y).ch for x in range(1, 81)] for y in range(2, 2 + len(want))]
                self.assertEqual(got, want)

if __name__ == "__main__":
    unittest.main()
