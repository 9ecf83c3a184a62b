"""The checker's screens as a user sees them, in a tmux pane of 80 x 25."""

import os
import sys
import unicodedata
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import midi_files as mf  # noqa: E402
from tmux_pane import ANSI, Pane, bottom, frame, pane_rows, quote, scratch_dir  # noqa: E402

CHECKER = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build/trkprobe"
BANNER = " MIDI file format identifier chunk and track walker "
TRACK_HEADER = ' "MTrk searching" '
BRIGHT = 8


def expected_screen(top_lines, track_lines):
    rows = [frame(80, BANNER)] + pane_rows(top_lines, 78, 7) + [bottom(80)]
    rows += [frame(80, TRACK_HEADER)] + pane_rows(track_lines, 78, 13) + [bottom(80)]
    return rows + [""]


class CheckerScreens(unittest.TestCase):
    def run_checker(self, data):
        work = scratch_dir(self)
        path = mf.write(os.path.join(work, "f.mid"), data)
        script = f"{quote(CHECKER)} {quote(path)}; echo $? > {quote(work)}/rc; sleep 60"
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
        self.assertEqual(self.pane.cursor(), (1, 25))

    def test_wide_characters_in_a_name_keep_the_frame_in_place(self):
        work = scratch_dir(self)
        path = mf.write(os.path.join(work, "曲名 ääkkönen 漢字.mid"), mf.header(tracks=1) + mf.track(4))
        script = f"{quote(CHECKER)} {quote(path)}; echo $? > {quote(work)}/rc; sleep 60"
        self.pane = Pane(script, work)
        self.addCleanup(self.pane.close)
        self.pane.wait_for("rc")
        row = self.pane.rows()[1]
        self.assertTrue(row.startswith("║ Checking file : " + path), row)
        cells = sum(2 if unicodedata.east_asian_width(ch) in "WF" else 1 for ch in row)
        self.assertEqual((cells, row[-1]), (80, "║"))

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
