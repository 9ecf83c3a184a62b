# SPDX-License-Identifier: MIT
"""The checker's screens as a user sees them, in a tmux pane of 80 x 25.
Their texts are interface: a test failing on a changed text means the text
is to be kept (CONTRIBUTING.md, "What is interface")."""

import os
import sys
import unicodedata
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import emulator  # noqa: E402
import midi_files as mf  # noqa: E402
from tmux_pane import ANSI, TRACK_HEADER, Pane, bottom, expected_screen, frame, quote  # noqa: E402
from scratch_dir import scratch_dir  # noqa: E402

CHECKER = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build/trkprobe"
BRIGHT = 8


class CheckerScreens(unittest.TestCase):
    def run_checker(self, data, name="f.mid"):
        """Runs the checker on the file `name` in a scratch folder, holding
        `data`, or missing when `data` is None."""
        work = scratch_dir(self)
        path = os.path.join(work, name)
        if data is not None:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            mf.write(path, data)
        script = f"{emulator.shell(CHECKER)} {quote(path)}; echo $? > {quote(work)}/rc; sleep 60"
        self.pane = Pane(script, work)
        self.addCleanup(self.pane.close)
        self.pane.wait_for("rc")
        with open(self.pane.path("rc")) as f:
            self.assertEqual(f.read().strip(), "0")
        return path

    def assertScreen(self, expected):
        rows = [r.rstrip() for r in self.pane.rows()]
        self.assertEqual(rows, [r.rstrip() for r in expected])

    def test_well_formed_file(self):
        path = self.run_checker(mf.header(tracks=2) + mf.track(100) + mf.track(200))
        self.assertScreen(expected_screen(
            [" Checking file : " + path, " Filesize      : 330", " Midiformat    : 1",
             " Tracks        : 2"],
            [mf.track_line(1, 100), mf.track_line(2, 200), "  FILE OK! "]))
        p = self.pane
        # Frames and headers in their colours, texts in theirs.
        self.assertEqual(p.cell(1, 1).fg, ANSI["cyan"])
        self.assertEqual((p.cell(16, 1).ch, p.cell(16, 1).fg), ("M", ANSI["cyan"]))
        self.assertEqual(p.cell(1, 10).fg, ANSI["green"])
        self.assertEqual(p.cell(40, 10).fg, ANSI["green"])
        self.assertEqual(p.cell(3, 2).fg, ANSI["brown"] + BRIGHT)  # yellow
        self.assertEqual(p.cell(4, 11).fg, ANSI["cyan"])
        ok = p.cell(4, 13)
        self.assertEqual((ok.ch, ok.fg, ok.blink), ("F", ANSI["blue"] + BRIGHT, True))
        self.assertEqual(p.cell(4, 11).bg, ANSI["black"])
        self.assertEqual(p.cursor(), (1, 25))

    def test_many_tracks_keep_the_last_twelve_above_file_ok(self):
        tracks = b"".join(mf.track(n) for n in range(1, 17))
        self.run_checker(mf.header(tracks=16) + tracks)
        rows = self.pane.rows()
        self.assertEqual(rows[10:22], ["║" + mf.track_line(n, n).ljust(78) + "║" for n in range(5, 17)])
        self.assertEqual(rows[22], "║" + "  FILE OK! ".ljust(78) + "║")
        self.assertEqual(rows[9], frame(80, TRACK_HEADER))
        self.assertEqual(rows[23], bottom(80))
        self.assertTrue(self.pane.cell(4, 23).blink)
        # The blanks after the text, scrolled in before it, do not blink.
        self.assertEqual([c.ch for c in self.pane.cells(23)[12:79] if c.blink], [])
        self.assertEqual(self.pane.cursor(), (1, 25))

    def test_wide_characters_in_a_name_keep_the_frame_in_place(self):
        work = scratch_dir(self)
        path = mf.write(os.path.join(work, "曲名 ääkkönen 漢字.mid"), mf.header(tracks=1) + mf.track(4))
        script = f"{emulator.shell(CHECKER)} {quote(path)}; echo $? > {quote(work)}/rc; sleep 60"
        self.pane = Pane(script, work)
        self.addCleanup(self.pane.close)
        self.pane.wait_for("rc")
        row = self.pane.rows()[1]
        self.assertTrue(row.startswith("║ Checking file : " + path), row)
        cells = sum(2 if unicodedata.east_asian_width(ch) in "WF" else 1 for ch in row)
        self.assertEqual((cells, row[-1]), (80, "║"))

    def test_a_long_name_keeps_its_label_and_the_lines_below_in_view(self):
        # 500 characters: the middle gives way to one "…" so that the name
        # takes two rows, and its line end starts the third.
        def two_rows(label, path):
            room = 2 * 78 - len(label) - 2
            text = label + path[:room // 2] + "…" + path[len(path) - (room - room // 2):]
            return [text[:78], text[78:]]

        long_file = os.path.join("d" * 200, "e" * 200, "f" * 80 + ".mid")
        for what, data, name, lines_below, track_lines in (
                ("a name that cannot be opened", None, "n" * 480 + ".mid",
                 lambda path: two_rows(" CAN'T OPEN FILE: ", path), None),
                ("a name that can", mf.header(tracks=1) + mf.track(4), long_file,
                 lambda path: [" Filesize      : 26", " Midiformat    : 1", " Tracks        : 1"],
                 [mf.track_line(1, 4), "  FILE OK! "])):
            with self.subTest(what):
                path = self.run_checker(data, name)
                self.assertGreater(len(path), 500)
                self.assertScreen(expected_screen(two_rows(" Checking file : ", path) + lines_below(path),
                                                  track_lines))
                self.pane.close()

    def test_track_count_error_pane(self):
        self.run_checker(mf.header(tracks=1) + mf.track(3) + mf.track(4))
        self.assertScreen(expected_screen(
            ["", " MIDI FILE ERROR! This file is full bullshit!"],
            [mf.track_line(1, 3), mf.track_line(2, 4)]))
        self.assertEqual(self.pane.cell(3, 3).fg, ANSI["red"])
        self.assertFalse(self.pane.cell(3, 3).blink)
        self.assertEqual(self.pane.cursor(), (1, 25))

    def test_track_length_error_pane_blinks_red(self):
        self.run_checker(mf.header(tracks=1) + mf.track(30)[:-3])
        self.assertScreen(expected_screen(
            ["", " File I/O error while reading.", "", " MIDI FILE TRACK LENGTH ERROR!"],
            [mf.track_line(1, 30)]))
        message = self.pane.cell(3, 5)
        self.assertEqual((message.ch, message.fg, message.blink), ("M", ANSI["red"], True))
        self.assertEqual(self.pane.cell(3, 3).fg, ANSI["red"])
        self.assertFalse(self.pane.cell(3, 3).blink)


if __name__ == "__main__":
    unittest.main()
