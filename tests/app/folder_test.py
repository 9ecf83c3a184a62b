# SPDX-License-Identifier: MIT
"""trkprobe-folder over a table of trees: sound and damaged files, nested
folders, extensions in any case, a name with a line end and a tab, a file
that is not MIDI, one that cannot be read, an empty folder; its lines, in
the names' bytewise order, its counts and its status. Then what makes it
end with status 2, the endings that are no verdict of the checker's own, a
run held to its bound, and the runs made side by side.

Run as root, the script runs as nobody, so that a file of mode 000 cannot
be read."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import emulator  # noqa: E402
import midi_files as mf  # noqa: E402

SCRIPT = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build/trkprobe-folder"
CHECKER = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build/trkprobe"
AS_ROOT = os.geteuid() == 0

SOUND = mf.header(tracks=2) + mf.track(4) + mf.track(4)
CUT = mf.header() + mf.track(100)[:20]
NOT_MIDI = b"RIFF" + bytes(20)
TOO_MANY = mf.header() + mf.track(4) + mf.track(4)
HEADER_LONG = mf.header(length=64) + mf.track(4)
SHORT_HEADER = b"MThd\0\0"
UNREADABLE = "unreadable"  # a sound file of mode 000
FOLDER = "folder"
LOCKED = "locked"  # a folder of mode 000

CUT_WORDS = "a track runs past the end of the file: the file is cut short or the track's length is wrong"
NOT_MIDI_WORDS = "not a MIDI file: it does not begin with a header chunk (MThd)"
TOO_MANY_WORDS = "more track chunks than the header declares"
CANNOT_OPEN_WORDS = "cannot be opened: missing, not readable, or not a regular file"
HEADER_WORDS = "the header's length is not below the file's size; sound otherwise"
SHORT_WORDS = "ends inside its header or inside a track's length (run-time error 100)"

# Each tree: its entries (a path and its content), the names given, the
# lines wanted (names relative to the tree), the status, and what standard
# error says (nothing where empty).
TREES = [
    ("sound and damaged files in nested folders", {
        "songs/a.mid": SOUND,
        "songs/B.MID": CUT,
        "songs/live/take.Midi": TOO_MANY,
        "songs/live/deeper/old.KAR": HEADER_LONG,
        "songs/live/deeper/x.mid": SOUND,
        # Bytewise, x\n sorts before x., though the shown ◙ sorts after it.
        "songs/x\n\ty.mid": NOT_MIDI,
        "songs/x.mid": SHORT_HEADER,
        "songs/notes.txt": NOT_MIDI,
        "songs/mid": NOT_MIDI,
        "songs/sealed.mid": UNREADABLE,
        "songs/empty": FOLDER,
    }, ["songs"], [
        f"damaged: songs/B.MID: {CUT_WORDS}",
        f"warning: songs/live/deeper/old.KAR: {HEADER_WORDS}",
        f"damaged: songs/live/take.Midi: {TOO_MANY_WORDS}",
        f"damaged: songs/sealed.mid: {CANNOT_OPEN_WORDS}",
        f"damaged: songs/x\u25d9\u25cby.mid: {NOT_MIDI_WORDS}",
        f"damaged: songs/x.mid: {SHORT_WORDS}",
        "8 files checked: 3 sound (1 with a header warning), 5 damaged",
    ], 1, ""),
    ("sound files, a file named whatever its name, a folder named -x, a link to it", {
        "-x/one.mid": SOUND,
        "-x/two/three.mid": SOUND,
        "plain.bin": SOUND,
        "linked": ("->", "-x"),
    }, ["-x", "plain.bin", "linked"], [
        "5 files checked: 5 sound, 0 damaged",
    ], 0, ""),
    ("a file named alone that is damaged", {
        "a b.mid": CUT,
    }, ["a b.mid"], [
        f"damaged: a b.mid: {CUT_WORDS}",
        "1 file checked: 0 sound, 1 damaged",
    ], 1, ""),
    ("an empty folder", {"nothing": FOLDER}, ["nothing"], [
        "0 files checked: 0 sound, 0 damaged",
    ], 0, ""),
    ("a folder inside that cannot be read", {"top/a.mid": SOUND, "top/shut": LOCKED}, ["top"], [
        "1 file checked: 1 sound, 0 damaged",
    ], 2, "not every folder could be read"),
]


class FolderScript(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="trkprobe-folder-")
        self.addCleanup(shutil.rmtree, self.work, True)
        # Folders of mode 000 opened again, so that they can be removed.
        self.addCleanup(subprocess.run, ["chmod", "-R", "u+rwx", self.work])
        # Every user may enter the scratch folder, run the programs in it and
        # read its files, so that nobody's runs see what root's would.
        os.chmod(self.work, 0o755)
        self.bin = os.path.join(self.work, "bin")
        os.mkdir(self.bin)
        self.script = os.path.join(self.bin, "trkprobe-folder")
        shutil.copy(SCRIPT, self.script)
        # The checker beside the script, where the script looks first; under
        # an emulator a program that runs the target's checker under it.
        self.real = os.path.join(self.bin, "real-trkprobe")
        shutil.copy(CHECKER, self.real)
        self.real_words = emulator.shell(self.real)
        if emulator.WORDS:
            self.write_program(os.path.join(self.bin, "trkprobe"), f'exec {self.real_words} "$@"')
        else:
            shutil.copy(CHECKER, os.path.join(self.bin, "trkprobe"))
        self.tree = os.path.join(self.work, "tree")
        os.mkdir(self.tree)

    def write_program(self, path, body):
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)

    def make(self, entries):
        for name, content in entries.items():
            path = os.path.join(self.tree, name)
            os.makedirs(path if content in (FOLDER, LOCKED) else os.path.dirname(path), exist_ok=True)
            if isinstance(content, tuple):
                os.symlink(content[1], path)
            elif content not in (FOLDER, LOCKED):
                mf.write(path, SOUND if content is UNREADABLE else content)
                os.chmod(path, 0 if content is UNREADABLE else 0o644)
        for top, dirs, _ in os.walk(self.tree):
            for d in dirs:
                os.chmod(os.path.join(top, d), 0 if entries.get(os.path.relpath(os.path.join(top, d), self.tree))
                         is LOCKED else 0o755)

    def run_script(self, *names, env=None, script=None):
        as_nobody = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] if AS_ROOT else []
        run = subprocess.run(as_nobody + ["sh", script or self.script, *names], cwd=self.tree,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300,
                             env={**os.environ, **(env or {})})
        return run.stdout.decode(), run.stderr.decode(), run.returncode

    @unittest.skipIf(AS_ROOT and not shutil.which("setpriv"), "running as nobody needs setpriv")
    def test_each_tree_gives_its_lines_counts_and_status(self):
        for what, entries, names, want, want_status, want_err in TREES:
            with self.subTest(what):
                subprocess.run(["chmod", "-R", "u+rwx", self.tree])
                shutil.rmtree(self.tree)
                os.mkdir(self.tree)
                self.make(entries)
                out, err, status = self.run_script(*names)
                self.assertEqual(out.split("\n"), want + [""], err)
                self.assertEqual(status, want_status, err)
                if want_err:
                    self.assertIn(want_err, err)
                else:
                    self.assertEqual(err, "")

    def test_it_cannot_run_without_a_checker_or_with_a_name_that_does_not_exist(self):
        self.make({"a.mid": CUT})
        alone = os.path.join(self.work, "alone")
        os.mkdir(alone)
        shutil.copy(SCRIPT, alone)
        cases = [
            ("a name that does not exist", ["a.mid", "gone"], {}, self.script, "gone: no such file or folder"),
            ("no name", [], {}, self.script, "usage"),
            ("no checker beside it nor on PATH", ["a.mid"], {"PATH": os.path.dirname(shutil.which("sh"))},
             os.path.join(alone, os.path.basename(SCRIPT)), "no trkprobe found"),
            ("a checker that is not there", ["a.mid"], {"TRKPROBE": "/nonexistent/trkprobe"}, self.script,
             "/nonexistent/trkprobe is not a program"),
        ]
        for what, names, env, script, message in cases:
            with self.subTest(what):
                out, err, status = self.run_script(*names, env=env, script=script)
                self.assertEqual((out, status), ("", 2))
                self.assertIn(message, err)

    def test_a_run_past_its_bound_is_ended_and_counted_damaged(self):
        self.make({"slow.mid": SOUND, "ok.mid": SOUND})
        self.write_program(os.path.join(self.bin, "trkprobe"),
                           f'case $1 in *slow*) exec sleep 100 ;; esac\nexec {self.real_words} "$@"')
        start = time.monotonic()
        out, err, status = self.run_script(".", env={"TRKPROBE_FOLDER_TIMEOUT": "1"})
        self.assertLess(time.monotonic() - start, 30)
        self.assertEqual(out, "damaged: ./slow.mid: no verdict within 1 seconds\n"
                         "2 files checked: 1 sound, 1 damaged\n", err)
        self.assertEqual(status, 1)

    def test_endings_without_a_verdict_of_the_checkers_own_are_named_by_their_status(self):
        self.make({"f.mid": SOUND})
        checker = os.path.join(self.bin, "trkprobe")
        for ending, words in [("printf 'Runtime error 005 at 0001:0002.\\r\\n'; exit 5",
                               "a read of the file failed (run-time error 005)"),
                              ("exit 255", "stopped with Ctrl-C"),
                              ("kill -TERM $$", "the check was ended by signal 15"),
                              ("exit 0", "no verdict from the checker")]:
            with self.subTest(ending):
                self.write_program(checker, f"printf ' Checking file : %s\\n' \"$1\"\n{ending}")
                out, err, status = self.run_script("f.mid")
                self.assertEqual((out, status), (f"damaged: f.mid: {words}\n1 file checked: 0 sound, 1 damaged\n", 1),
                                 err)

    @unittest.skipIf(len(os.sched_getaffinity(0)) < 4, "needs four processors")
    def test_the_runs_are_made_side_by_side(self):
        self.make({f"{i}.mid": SOUND for i in range(4)})
        self.write_program(os.path.join(self.bin, "trkprobe"),
                           f'sleep 2\nexec {self.real_words} "$@"')
        start = time.monotonic()
        out, err, status = self.run_script(".")
        self.assertEqual((out, status), ("4 files checked: 4 sound, 0 damaged\n", 0), err)
        self.assertLess(time.monotonic() - start, 6)


if __name__ == "__main__":
    unittest.main()
