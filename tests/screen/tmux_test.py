# SPDX-License-Identifier: MIT
"""The screen layer on a real terminal (a tmux pane): what start-up and every
ending leave behind, the break key, signals and smaller or poorer terminals."""

import os
import shutil
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import emulator  # noqa: E402
import midi_files as mf  # noqa: E402
from tmux_pane import ANSI, Pane, expected_screen, quote, read_file  # noqa: E402
from scratch_dir import scratch_dir  # noqa: E402

CHECKER = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build/trkprobe"
# Sixteen tracks before a long walk: the track pane has scrolled, so the
# terminal's scroll region has been set.
SCROLLED = mf.header(tracks=16) + b"".join(mf.track(n) for n in range(16))
LAST_LINE = mf.track_line(16, 15)


def scrolled(rows):
    return any(LAST_LINE in r for r in rows)


class TerminalEndings(unittest.TestCase):
    def start(self, data, before="", after="", width=80, height=25, term="tmux-256color",
              argument=None, wrapper="", file=None):
        """Runs the checker on `data` in a pane under bash, noting the terminal's
        modes before and after, its exit status and its process id. `argument`,
        bash words, replaces the file's name; `wrapper` runs the checker;
        `file` is a file already written, checked instead of `data`. The
        shell's own words on a signal's ending go to /dev/null."""
        self.work = scratch_dir(self)
        path = mf.write(os.path.join(self.work, "f.mid"), data) if data is not None else ""
        path = file or path
        word = argument if argument is not None else (quote(path) if path else "")
        w = quote(self.work)
        script = (f"WORK={w}; ulimit -c 0; stty -g > {w}/before; {before} "
                  f"{{ ( echo $BASHPID > {w}/pid; exec {wrapper}{emulator.shell(CHECKER)} {word} ); }} 2>/dev/null; "
                  f"echo $? > {w}/rc; stty -g > {w}/after; {after} sleep 60")
        self.pane = Pane(f"exec bash --norc --noprofile -c {quote(script)}", self.work, width, height, term)
        self.addCleanup(self.pane.close)
        return path

    def read(self, name):
        return read_file(self.work, name)

    def finish(self, status):
        self.pane.wait_for("rc")
        self.assertEqual(self.read("rc"), str(status))
        self.assertEqual(self.read("after"), self.read("before"), "terminal modes changed")

    def long_walk(self):
        return mf.long_walk()

    def test_modes_and_scroll_region_are_restored(self):
        tracks = b"".join(mf.track(n) for n in range(20))
        self.start(mf.header(tracks=20) + tracks,
                   after="while [ ! -e \"$WORK/go\" ]; do sleep 0.05; done; "
                         "for i in $(seq 1 30); do echo L$i; done; touch \"$WORK/done\";")
        self.finish(0)
        self.assertEqual(self.pane.cursor(), (1, 25))
        # Lines printed afterwards scroll the whole screen, frames and all.
        self.pane.touch("go")
        self.pane.wait_for("done")
        rows = self.pane.rows()
        self.assertEqual(rows[:24], [f"L{i}" for i in range(7, 31)])
        self.assertEqual(self.pane.cursor(), (1, 25))

    def test_a_resize_shows_the_model_clipped_and_the_region_follows(self):
        tracks = b"".join(mf.track(n) for n in range(1, 21))
        data = mf.header(tracks=20) + tracks + self.long_walk()[14:]
        path = self.start(data, after="while [ ! -e \"$WORK/go\" ]; do sleep 0.05; done; seq 50;",
                          wrapper=mf.SLOW_READS_WORDS)
        model = expected_screen([" Checking file : " + path, f" Filesize      : {len(data)}",
                                 " Midiformat    : 1", " Tracks        : 20"],
                                [mf.track_line(n, n) for n in range(9, 21)])
        self.pane.wait_until(lambda rows: [r.rstrip() for r in rows[:25]] == [r.rstrip() for r in model],
                             "the list")
        for width, height in ((60, 20), (100, 40)):
            self.pane.tmux("resize-window", "-t", "t", "-x", str(width), "-y", str(height))
            clipped = [r[:width].rstrip() for r in model[:height]] + [""] * (height - len(model))
            self.pane.wait_until(lambda rows: [r.rstrip() for r in rows] == clipped,
                                 f"the model clipped to {width} x {height}")
        self.pane.send_keys("C-c")
        self.finish(255)
        # The whole screen of 40 rows scrolls: the region follows the size.
        self.pane.touch("go")
        self.pane.wait_until(lambda rows: len(rows) > 38 and rows[38] == "50", "seq's last line")
        self.assertEqual(self.pane.rows()[:39], [str(n) for n in range(12, 51)])

    def test_a_resize_with_winch_ignored_or_every_signal_blocked_leaves_the_region_for_the_new_size(self):
        # The parent's dispositions: SIGWINCH ignored, or every signal
        # blocked (the ones the checker handles are unblocked: Ctrl-C works).
        # The walk reads slowly, so that the resize and the break come during it.
        block_all = ("python3 -c 'import os, signal, sys; signal.pthread_sigmask(signal.SIG_BLOCK, "
                     "range(1, signal.NSIG)); os.execvp(sys.argv[1], sys.argv[1:])' ")
        for what, before, wrapper in (("SIGWINCH ignored", "trap '' WINCH;", mf.SLOW_READS_WORDS),
                                      ("every signal blocked", "", block_all + mf.SLOW_READS_WORDS)):
            with self.subTest(what):
                self.start(mf.long_walk(start=SCROLLED), before=before, wrapper=wrapper,
                           after="while [ ! -e \"$WORK/go\" ]; do sleep 0.05; done; seq 50;")
                self.pane.wait_until(scrolled, "the list scrolled")
                self.pane.tmux("resize-window", "-t", "t", "-x", "100", "-y", "40")
                time.sleep(0.3)
                self.pane.send_keys("C-c")
                self.finish(255)
                self.pane.touch("go")
                self.pane.wait_until(lambda rows: len(rows) > 38 and rows[38] == "50", "seq's last line")
                self.assertEqual(self.pane.rows()[:39], [str(n) for n in range(12, 51)])
                self.pane.close()

    def test_usage_text_is_written_at_the_cursor_without_clearing(self):
        self.start(None, before="echo some text already there;")
        self.finish(0)
        rows = self.pane.rows()
        self.assertEqual(rows[:3], ["some text already there", "", " USE:   TRKPROBE <filename.ext>"])
        self.assertEqual(self.pane.cursor(), (1, 4))
        # The terminal's own colours: no attribute was sent.
        self.assertIsNone(self.pane.cell(2, 3).fg)

    def test_ctrl_c_shows_once_and_ends_with_255(self):
        self.start(self.long_walk(), wrapper=mf.SLOW_READS_WORDS)
        self.pane.wait_for_walk()
        self.pane.send_keys("C-c")
        self.finish(255)
        rows = self.pane.rows()
        self.assertTrue(rows[10].startswith("║^C "), rows[10])
        self.assertEqual(sum(r.count("^C") for r in rows), 1)
        self.assertEqual(self.pane.cell(2, 11).fg, ANSI["cyan"])
        self.assertEqual(self.pane.cursor(), (2, 12))

    def test_run_time_stop_report_follows_the_tidy_up(self):
        path = self.start(mf.header()[:13])
        self.finish(100)
        rows = self.pane.rows()
        self.assertTrue(rows[1].startswith("║ Checking file : " + path), rows[1])
        self.assertRegex(rows[2], r"^║Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\. ")
        # Written in the terminal's default colours.
        self.assertIsNone(self.pane.cell(5, 3).fg)
        self.assertEqual(self.pane.cursor(), (1, 4))

    @unittest.skipUnless(shutil.which("strace"), "needs strace")
    @unittest.skipIf(emulator.WORDS, "injects faults into system calls, which under an emulator are its own")
    def test_a_terminal_that_stops_taking_output_ends_as_a_run_time_stop(self):
        # Every write to the terminal fails from the third on, those of the
        # tidy-up and the report too: the run stops with the first failure's
        # number, once, with the report on standard error.
        self.start(mf.header() + mf.track(5), argument="\"$WORK/f.mid\" 2> \"$WORK/err\"",
                   wrapper="strace -qq -o /dev/null -P \"$(tty)\" -e trace=write "
                           "-e inject=write:error=EIO:when=3+ ")
        self.finish(5)
        with open(self.pane.path("err"), newline="") as f:
            self.assertRegex(f.read(), r"^Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n$")

    def test_every_ending_signal_restores_the_terminal_and_ends_as_the_signal_would(self):
        # Those a user or the system sends (a kill, a hangup, a CPU or file
        # size limit, a timer), an abort, and a real-time signal.
        path = mf.write(os.path.join(scratch_dir(self), "f.mid"), mf.long_walk(start=SCROLLED))
        signals = [signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2,
                   signal.SIGALRM, signal.SIGXCPU, signal.SIGXFSZ, signal.SIGVTALRM, signal.SIGPROF,
                   signal.SIGPIPE, signal.SIGABRT]
        # qemu-user keeps the lowest real-time signals for itself and maps
        # the others onto the target's numbers: the host's SIGRTMIN is not
        # the checker's there.
        if not emulator.WORDS:
            signals.append(signal.SIGRTMIN)
        else:
            # qemu-user, traced as the slow reads have it, stays in its own
            # exit after reporting the core dump of a signal the program's
            # signal thread acts on; the host's run covers SIGQUIT.
            signals.remove(signal.SIGQUIT)
        for sig in signals:
            with self.subTest(signal=sig.name):
                self.start(None, file=path, wrapper=mf.SLOW_READS_WORDS,
                           after="while [ ! -e \"$WORK/go\" ]; do sleep 0.05; done; "
                                 "for i in $(seq 1 30); do echo L$i; done; touch \"$WORK/done\";")
                self.pane.wait_for("pid")
                self.pane.wait_until(scrolled, "the list scrolled")
                os.kill(int(self.read("pid")), sig)
                self.finish(128 + sig)
                self.assertEqual(self.pane.cursor(), (1, 25))
                # The scroll region was reset: the lines scroll the whole screen.
                self.pane.touch("go")
                self.pane.wait_for("done")
                self.assertEqual(self.pane.rows()[:24], [f"L{i}" for i in range(7, 31)])
                self.pane.close()

    def test_keys_typed_during_a_walk_are_not_shown_and_wait_for_the_shell(self):
        # Letters, digits and Enter typed while the walk runs; a break
        # discards them, any other ending leaves them for the shell to read.
        data = mf.long_walk(start=mf.header(tracks=3) + mf.track(10) + mf.track(20))
        shared = mf.write(os.path.join(scratch_dir(self), "f.mid"), data)
        lines = [mf.track_line(1, 10), mf.track_line(2, 20)]
        for term, ending, statuses, typed in (
                ("tmux-256color", "C-c", ["255"], ""),
                ("tmux-256color", signal.SIGINT, ["255"], ""),
                ("tmux-256color", signal.SIGUSR1, [str(128 + signal.SIGUSR1)], "qwerty 12345"),
                # Cut short under the walk, the file ends the run on its own:
                # on the error pane, or as a run-time stop where the cut falls
                # between a probe and its read.
                ("tmux-256color", "truncate", ["0", "100"], "qwerty 12345"),
                ("dumb", "C-c", ["255"], "")):
            with self.subTest(term=term, ending=ending):
                # The file cut short is a copy of its own.
                path = self.start(data if ending == "truncate" else None, term=term, wrapper=mf.SLOW_READS_WORDS,
                                  file=None if ending == "truncate" else shared, after="read -t 1 -r typed; echo \"[$typed]\" > \"$WORK/typed\";")
                self.pane.wait_for("pid")
                self.pane.wait_until(lambda rows: any(lines[1] in r for r in rows), "the second track")
                self.pane.send_keys("qwerty 12345", "Enter", *["Enter"] * 17, "jkl 678")
                time.sleep(0.3)
                if ending == "truncate":
                    os.truncate(path, 100)
                elif isinstance(ending, str):
                    self.pane.send_keys(ending)
                else:
                    os.kill(int(self.read("pid")), ending)
                self.pane.wait_for("typed")
                self.assertIn(self.read("rc"), statuses)
                self.assertEqual(self.read("after"), self.read("before"), "terminal modes changed")
                self.assertEqual(self.read("typed"), f"[{typed}]")
                rows = [r.rstrip() for r in self.pane.rows()]
                top = [" Checking file : " + path, f" Filesize      : {len(data)}", " Midiformat    : 1",
                       " Tracks        : 3"]
                shown = lines + (["^C"] if statuses == ["255"] else [])
                if ending == "truncate":
                    self.assertEqual(rows[10:12], ["║" + line.ljust(78) + "║" for line in lines])
                    self.assertFalse([r for r in rows if "qwerty" in r or "jkl" in r], "\n".join(rows))
                elif term == "dumb":
                    self.assertEqual(rows, top + shown + [""] * (25 - len(top) - len(shown)))
                else:
                    self.assertEqual(rows, [r.rstrip() for r in expected_screen(top, shown)])
                self.pane.close()

    def test_a_hangup_ignored_from_the_start_stays_ignored(self):
        # As under nohup: the run goes on after SIGHUP.
        self.start(self.long_walk(), before="trap '' HUP;", wrapper=mf.SLOW_READS_WORDS)
        self.pane.wait_for("pid")
        self.pane.wait_for_walk()
        pid = int(self.read("pid"))
        os.kill(pid, signal.SIGHUP)
        time.sleep(0.5)
        self.assertFalse(os.path.exists(self.pane.path("rc")), "the hangup ended the run")
        self.pane.send_keys("C-c")
        self.finish(255)

    def test_eight_colour_terminal_shows_bright_as_bold(self):
        self.start(mf.header() + mf.track(5), term="screen")
        self.finish(0)
        ok = self.pane.cell(4, 12)
        self.assertEqual((ok.ch, ok.fg, ok.bold, ok.blink), ("F", ANSI["blue"], True, True))
        yellow = self.pane.cell(3, 2)
        self.assertEqual((yellow.fg, yellow.bold), (ANSI["brown"], True))

    def test_a_small_or_unknown_terminal_gets_plain_lines(self):
        for width, height, term in ((80, 23, "tmux-256color"), (79, 25, "tmux-256color"), (80, 25, "dumb")):
            with self.subTest(width=width, height=height, term=term):
                path = self.start(mf.header() + mf.track(5), width=width, height=height, term=term)
                self.finish(0)
                rows = self.pane.rows()
                self.assertEqual(rows[:6], [" Checking file : " + path, " Filesize      : 27",
                                            " Midiformat    : 1", " Tracks        : 1",
                                            mf.track_line(1, 5), "  FILE OK!"])
                self.pane.close()

    def test_a_name_is_shown_as_text_not_acted_on(self):
        # A bash word for the name, and what the name shows as: every control
        # character as its glyph, so nothing of it moves the cursor, rings
        # the bell, clears the screen or sets the title.
        cases = [
            ("backspaces that would write one name over another",
             "$'evil.mid\\b\\b\\b\\b\\b\\b\\b\\bnice.mid'", "evil.mid◘◘◘◘◘◘◘◘nice.mid"),
            ("a bell, CR and LF", "$'a\\ab\\rc\\nd'", "a•b♪c◙d"),
            ("escape sequences and a C1 introducer", "$'x\\e[2J\\e]0;title\\a\\xc2\\x9b31m'",
             "x←[2J←]0;title•¢31m"),
        ]
        for what, word, shown in cases:
            with self.subTest(what):
                self.start(None, argument=word)
                self.finish(0)
                rows = self.pane.rows()
                self.assertEqual(rows[1:4], [line.ljust(79) + "║" for line in (
                    "║ Checking file : " + shown, "║ CAN'T OPEN FILE: " + shown, "║")])
                self.assertEqual(self.pane.cursor(), (1, 25))
                flags = self.pane.tmux("display", "-p", "-t", "t", "#{window_bell_flag} #{pane_title}")
                self.assertEqual(flags.split(" ", 1)[0], "0", "the bell rang")
                self.assertNotIn("title", flags)
                self.pane.close()


class StopAndContinue(unittest.TestCase):
    def test_a_stop_gives_the_terminal_back_and_continue_takes_it_again(self):
        # Ctrl-Z, and the stops a background job's use of the terminal brings;
        # a terminal resized while the job is stopped, which sends no SIGWINCH
        # to the stopped job: the size is read again on continue.
        data = mf.long_walk(start=SCROLLED)
        path = mf.write(os.path.join(scratch_dir(self), "f.mid"), data)
        model = expected_screen([" Checking file : " + path, f" Filesize      : {len(data)}",
                                 " Midiformat    : 1", " Tracks        : 16"],
                                [mf.track_line(n + 1, n) for n in range(4, 16)])
        for stop, size in (("C-z", (80, 25)), (signal.SIGTTOU, (80, 25)), (signal.SIGTTIN, (80, 25)),
                           ("C-z", (60, 20)), ("C-z", (100, 40))):
            with self.subTest(stop=getattr(stop, "name", stop), size=size):
                self.stop_and_continue(path, stop, size, model)

    def stop_and_continue(self, path, stop, size, model):
        work = scratch_dir(self)
        pane = Pane("exec bash --norc --noprofile -i", work)
        self.addCleanup(pane.close)
        w = quote(work)
        pane.wait_until(lambda rows: any(r.startswith("bash") or r.endswith("#") or r.endswith("$")
                                         for r in rows), "the prompt")
        pane.send_keys(f"PS1='$ '; stty -g > {w}/before; "
                       f"( echo $BASHPID > {w}/pid; exec {mf.SLOW_READS_WORDS}{emulator.shell(CHECKER)} {quote(path)} )",
                       "Enter")
        pane.wait_for("pid")
        pane.wait_until(scrolled, "the list scrolled")
        if stop == "C-z":
            pane.send_keys("C-z")
        else:
            os.kill(int(read_file(work, "pid")), stop)
        pane.wait_until(lambda rows: any("Stopped" in r for r in rows), "the stop")
        pane.send_keys(f"stty -g > {w}/stopped; seq 1 30; touch {w}/mark", "Enter")
        pane.wait_for("mark")
        # The scroll region was reset: the lines scrolled the panes away.
        rows = pane.rows()
        self.assertFalse([r for r in rows if r[:1] in ("╔", "║", "╚")], "\n".join(rows))
        width, height = size
        pane.tmux("resize-window", "-t", "t", "-x", str(width), "-y", str(height))
        pane.send_keys("clear; fg", "Enter")
        # Taken over again: the panes are drawn anew over the cleared screen,
        # for the terminal's size now.
        clipped = [r[:width].rstrip() for r in model[:height]] + [""] * (height - len(model))
        pane.wait_until(lambda rows: [r.rstrip() for r in rows] == clipped, "the panes drawn again")
        pane.send_keys("C-c")
        # The "^C" stands where the model's cursor is, which a smaller
        # terminal does not show.
        pid = int(read_file(work, "pid"))
        pane.wait_until(lambda rows: not os.path.exists(f"/proc/{pid}"), "the end of the run")
        pane.send_keys(f"echo $? > {w}/rc; stty -g > {w}/after; seq 1 60; touch {w}/end", "Enter")
        pane.wait_for("end")
        self.assertEqual(read_file(work, "stopped"), read_file(work, "before"))
        self.assertEqual(read_file(work, "after"), read_file(work, "before"))
        self.assertEqual(read_file(work, "rc"), "255")
        # The scroll region covers the whole terminal: seq scrolled every row.
        self.assertEqual(pane.rows()[:height - 1], [str(n) for n in range(62 - height, 61)])
        pane.close()


if __name__ == "__main__":
    unittest.main()
