# SPDX-License-Identifier: MIT
"""Plain output into a pipe or a file: whole lines, at most PIPE_BUF bytes a
write, one write for a short run, the run-time report in a write of its own,
the held lines out during a long walk and at an ending signal; many runs
sharing one pipe, whose lines each belong whole to one run; and the
messages of fixed text, with their empty lines, as the manual page shows
them. The texts are interface, which users' scripts match byte for byte: a
test failing on a changed text means the text is to be kept
(CONTRIBUTING.md, "What is interface")."""

import collections
import os
import re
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

CHECKER = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build/trkprobe"
MANUAL = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "..", "doc", "trkprobe.1.in")
PIPE_BUF = 4096
# A line of the trace, after the thread's number where threads are followed.
WRITE = re.compile(r"^(?:\d+ +)?(\d+\.\d+) write\(1, .*\) = (\d+)$")
CALL = re.compile(r"^(?:\d+ +)?(\d+\.\d+) (\w+)\(")


def lines(output):
    """The lines of output that ends with a line end, each with its LF."""
    assert output.endswith(b"\n"), output[-80:]
    return collections.Counter(line + b"\n" for line in output.split(b"\n")[:-1])


def tracks(count, length=4):
    return mf.header(tracks=count) + b"".join(mf.track(length) for _ in range(count))


class Traced:
    """A run of the checker under strace, standard output to a file."""

    def __init__(self, work, path, *strace_args, kill_after=None, into_pipe=False):
        """kill_after: (signal, seconds): the signal is sent to the checker
        (strace detached from it, -D, so that it is the process started)
        that long after the start; the writes of all its threads are traced."""
        out, trace = os.path.join(work, "out"), os.path.join(work, "trace")
        detached = ["-D", "-f"] if kill_after else []
        with open(out, "wb") as stdout:
            run = leftovers.popen(
                ["strace", *detached, "-qq", "-ttt", "-e", "trace=execve,write,pread64,preadv2", "-o",
                 trace, *strace_args, CHECKER, path], stdout=subprocess.PIPE if into_pipe else stdout,
                stderr=subprocess.DEVNULL)
            if kill_after:
                time.sleep(kill_after[1])
                run.send_signal(kill_after[0])
            piped, _ = leftovers.finish(run, 120)
            self.status = run.returncode
        if into_pipe:
            self.output = piped
        else:
            with open(out, "rb") as f:
                self.output = f.read()
        with open(trace) as f:
            self.calls = [CALL.match(line).groups() for line in f if CALL.match(line)]
            f.seek(0)
            self.writes = [int(m.group(2)) for m in map(WRITE.match, f) if m]

    def pieces(self):
        """The output cut where each write ended."""
        at, pieces = 0, []
        for size in self.writes:
            pieces.append(self.output[at:at + size])
            at += size
        return pieces


# The checker's reads of a file: those the page cache answers without a wait
# (preadv2), and those that may wait (pread64), as the loader's are.
READS = ("pread64", "preadv2")


def file_reads_from(first, action, once=False):
    """strace options that act on the checker's reads of files from the
    first-th on (or on that one alone), whichever call they are made with:
    pread64's are counted after those the loader of a dynamically linked
    program makes before main, which a run without an argument makes alone."""
    with tempfile.TemporaryDirectory(prefix="trkprobe-usage-") as work:
        usage = Traced(work, "")
    loader = sum(1 for _, name in usage.calls if name == "pread64")
    plus = "" if once else "+"
    return ["-e", f"inject=pread64:{action}:when={loader + first}{plus}",
            "-e", f"inject=preadv2:{action}:when={first}{plus}"]


@unittest.skipUnless(shutil.which("strace"), "strace is not installed")
@unittest.skipIf(emulator.WORDS, "traces system calls, which under an emulator are its own")
class WriteSizes(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="trkprobe-plain-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def file(self, data):
        return mf.write(os.path.join(self.work, "f.mid"), data)

    def assertWholeLines(self, run, most=PIPE_BUF):
        pieces = run.pieces()
        self.assertEqual(b"".join(pieces), run.output)
        for piece in pieces:
            self.assertLessEqual(len(piece), most)
            self.assertTrue(piece.endswith(b"\n"), piece[-80:])

    def test_output_of_many_writes_goes_out_in_whole_lines_as_large_as_the_output_takes(self):
        # Into a pipe at most PIPE_BUF a write, which the pipe keeps whole;
        # into a file up to 64 KiB, so that a long list makes few calls.
        for into_pipe, most in ((True, PIPE_BUF), (False, 64 * 1024)):
            with self.subTest(into_pipe=into_pipe):
                run = Traced(self.work, self.file(tracks(2000)), into_pipe=into_pipe)
                self.assertEqual(run.status, 0)
                self.assertGreater(len(run.output), 6 * PIPE_BUF)
                self.assertTrue(run.output.endswith(b"  FILE OK! \n"))
                self.assertWholeLines(run, most)
                if not into_pipe:
                    self.assertGreater(max(run.writes), PIPE_BUF)

    def test_a_short_run_is_one_write(self):
        for name, data in [("good", tracks(2)), ("not a MIDI file", b"RIFF" + bytes(10)),
                           ("too many tracks", tracks(3)[:14] + tracks(3)[14:] + mf.track(4))]:
            with self.subTest(name):
                run = Traced(self.work, self.file(data))
                took = float(run.calls[-1][0]) - float(run.calls[0][0])
                # Unless the machine was so slow that the run took 15 ms.
                if took < 0.015:
                    self.assertEqual(len(run.writes), 1, run.pieces())

    def test_the_report_of_a_run_time_stop_is_a_write_of_its_own(self):
        run = Traced(self.work, self.file(mf.header() + b"MTrk\0\0"))
        self.assertEqual(run.status, 100)
        pieces = run.pieces()
        self.assertRegex(pieces[-1], rb"^Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n$")
        self.assertTrue(pieces[-2].endswith(b" Tracks        : 1\n"))
        run.output = b"".join(pieces[:-1])
        run.writes = run.writes[:-1]
        self.assertWholeLines(run)

    def test_held_lines_go_out_during_a_long_walk(self):
        start = mf.header(tracks=2) + mf.track(4)
        # The walk's reads after its first answered 20 ms late, so that the
        # walk outlasts a frame.
        run = Traced(self.work, self.file(mf.long_walk(1 << 20, start) + mf.track(0)),
                     *file_reads_from(3, "delay_exit=20000"))
        self.assertEqual(run.status, 0)
        names = [name for _, name in run.calls]
        last_read = max(i for i, name in enumerate(names) if name in READS)
        self.assertLess(names.index("write"), last_read)
        self.assertIn(mf.track_line(1, 4).encode(), run.pieces()[0])
        self.assertWholeLines(run)

    def test_an_ending_signal_writes_out_what_is_held_with_its_line_ended(self):
        # SIGTERM while the walk's first read is held: the header's lines are
        # held. The run's own reads are counted after those the loader of a
        # dynamically linked program makes before main, which a run without
        # an argument makes alone.
        run = Traced(self.work, self.file(tracks(2)), *file_reads_from(2, "delay_enter=2000000", once=True),
                     kill_after=(signal.SIGTERM, 0.5))
        self.assertIn(run.status, (-signal.SIGTERM, 128 + signal.SIGTERM))
        self.assertTrue(run.output.startswith(b" Checking file : "))
        self.assertTrue(run.output.endswith(b" Tracks        : 2\n"), run.output)
        self.assertWholeLines(run)


class SharedPipe(unittest.TestCase):
    def test_parallel_runs_into_one_pipe_never_split_a_line(self):
        work = tempfile.mkdtemp(prefix="trkprobe-parallel-")
        self.addCleanup(shutil.rmtree, work, True)
        # Files of every ending, with outputs from a few lines to more than
        # a burst of 64 KiB, that take from no time to a walk of their own.
        kinds = [tracks(1), tracks(3), tracks(12, 300), tracks(60), tracks(2500), b"RIFF" + bytes(10),
                 tracks(2) + mf.track(4), mf.header() + b"MTrk\0\0", mf.header(length=64) + mf.track(4),
                 mf.long_walk(1 << 16, mf.header(tracks=2) + mf.track(8)) + mf.track(0)]
        names = [mf.write(os.path.join(work, f"f{i:03d}.mid"), kinds[i % len(kinds)])
                 for i in range(300)]
        want = collections.Counter()
        for name in names:
            want.update(lines(leftovers.run(emulator.command(CHECKER, name), 60, stdout=subprocess.PIPE).stdout))
        listing = b"\0".join(n.encode() for n in names)
        for _ in range(3):
            got = leftovers.run(["xargs", "-0", "-n1", "-P16", *emulator.command(CHECKER)], 300, input=listing,
                                stdout=subprocess.PIPE).stdout
            self.assertEqual(lines(got) - want, collections.Counter())
            self.assertEqual(want - lines(got), collections.Counter())


class Names(unittest.TestCase):
    def test_a_name_goes_out_as_written_but_for_format_characters_that_reorder_or_hide_text(self):
        # Marks and joiners pass unchanged, also with no character before
        # them; bidi controls, the byte order mark and invisible separators
        # are stand-ins.
        work = tempfile.mkdtemp(prefix="trkprobe-names-")
        self.addCleanup(shutil.rmtree, work, True)
        cases = [
            ("decomposed", "cafe\u0301.mid", "cafe\u0301.mid"),
            ("a mark first", "\u0301x.mid", "\u0301x.mid"),
            ("joiners: Persian, an emoji sequence", "\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645 "
             "\U0001f469\u200d\U0001f4bb.mid", "\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645 "
             "\U0001f469\u200d\U0001f4bb.mid"),
            ("bidi controls", "\u202egpj.mid\u2066x\u2069\u200f", "\ufffdgpj.mid\ufffdx\ufffd\ufffd"),
            ("byte order mark, zero width space, tag", "\ufeffa\u200bb\U000e0041.mid", "\ufffda\ufffdb\ufffd.mid"),
        ]
        for what, name, shown in cases:
            with self.subTest(what):
                mf.write(os.path.join(work, name), tracks(1))
                out = subprocess.run(emulator.command(CHECKER, name), cwd=work, stdout=subprocess.PIPE,
                                     timeout=60).stdout
                self.assertEqual(out.split(b"\n")[0], b" Checking file : " + shown.encode())


def manual_messages():
    """The entries of the manual's MESSAGES whose tags are all fixed text
    (a quoted bold text) or an empty line, each as the list of its lines."""
    with open(MANUAL, encoding="utf-8") as f:
        text = f.read()
    section = text[text.index(".SH MESSAGES"):text.index(".SH EXIT STATUS")].split("\n")
    entries, i = [], 0
    while i < len(section):
        if section[i] != ".TP":
            i += 1
            continue
        tags = [section[i + 1]]
        i += 2
        while section[i] == ".TQ":
            tags.append(section[i + 1])
            i += 2
        lines = []
        for tag in tags:
            if tag == ".I (empty line)":
                lines.append("")
            elif tag.startswith(".B \\(dq") and tag.endswith("\\(dq"):
                body = tag[len(".B \\(dq"):-len("\\(dq")]
                for escape, char in (("\\ ", " "), ("\\(aq", "'"), ("\\-", "-")):
                    body = body.replace(escape, char)
                lines.append(body)
            else:
                lines = None
                break
        if lines is not None:
            entries.append(lines)
    return entries


class ManualMessages(unittest.TestCase):
    def test_each_message_of_fixed_text_is_written_as_the_manual_shows_it(self):
        work = tempfile.mkdtemp(prefix="trkprobe-manual-")
        self.addCleanup(shutil.rmtree, work, True)
        f = os.path.join(work, "f.mid")

        def run(data, *before, argv=None):
            if data is not None:
                mf.write(f, data)
            return leftovers.run([*before, *emulator.command(CHECKER)] + ([f] if argv is None else argv), 60,
                                 stdout=subprocess.PIPE).stdout

        def interrupted():
            mf.write(f, mf.long_walk())
            with leftovers.popen(mf.SLOW_READS + emulator.command(CHECKER, f), stdout=subprocess.PIPE) as p:
                time.sleep(0.3)
                p.send_signal(signal.SIGINT)
                return leftovers.finish(p, 60)[0]

        reopen_fails = ["strace", "-qq", "-o", os.devnull, "-P", f, "-e", "trace=openat",
                        "-e", "inject=openat:error=ENOENT:when=2"]
        runs = {
            " USE:   TRKPROBE <filename.ext> ": lambda: run(None, argv=[]),
            " This is NOT valid midi file! ": lambda: run(b"RIFF" + bytes(10)),
            " Header error": lambda: run(mf.header(length=64) + mf.track(4)),
            " File I/O error while reading...": lambda: run(tracks(1), *reopen_fails),
            " File I/O error while reading.": lambda: run(mf.header() + mf.track(100)[:20]),
            " MIDI FILE ERROR! This file is full bullshit!": lambda: run(tracks(1) + mf.track(4)),
            "  FILE OK! ": lambda: run(tracks(2)),
            "^C": interrupted,
        }
        entries = manual_messages()
        self.assertGreaterEqual(len(entries), len(runs))
        for entry in entries:
            key = next(line for line in entry if line)
            with self.subTest(key):
                self.assertIn(key, runs, "a message of the manual that no run here shows")
                # Made by a fault injected into a system call: on the host only.
                if key == " File I/O error while reading..." and (emulator.WORDS or not shutil.which("strace")):
                    continue
                out = runs[key]().decode().split("\n")[:-1]
                # The entry's lines in a row, with no empty line on either side
                # that the manual leaves out.
                n = len(entry)
                at = [i for i in range(len(out) - n + 1) if out[i:i + n] == entry]
                self.assertEqual(len(at), 1, f"{out}: the manual's text, which is interface (CONTRIBUTING.md)")
                self.assertFalse(at[0] > 0 and out[at[0] - 1] == "", out)
                self.assertFalse(at[0] + n < len(out) and out[at[0] + n] == "", out)


README = os.path.join(os.path.dirname(MANUAL), "..", "README.md")
SUMMARY = "Verdicts and statuses"
ROFF_ESCAPES = (("\\(dq", '"'), ("\\(aq", "'"), ("\\-", "-"), ("\\e", "\\"), ("\\ ", " "))


def roff_text(line):
    """A line of the manual as it reads: a macro's arguments (split at blanks
    that are not escaped, quotes taken off) joined as the macro joins them,
    its escapes as the characters they stand for."""
    if line.startswith("."):
        macro, _, rest = line.partition(" ")
        words = [w[1:-1] if w.startswith('"') and w.endswith('"') else w
                 for w in re.findall(r'"[^"]*"|(?:\\.|[^ ])+', rest)]
        line = ("" if macro in (".BR", ".BI", ".IB", ".IR", ".RB", ".RI") else " ").join(words)
    for escape, char in ROFF_ESCAPES:
        line = line.replace(escape, char)
    return line


def manual_summary():
    """The manual's summary of verdicts, as a list of paragraphs: its opening,
    each entry (the tag, then what it says), its closing."""
    with open(MANUAL, encoding="utf-8") as f:
        text = f.read()
    section = text[text.index(f".SS {SUMMARY}\n"):].split("\n")[1:]
    paragraphs, lines = [], []
    for line in section + [".SS"]:
        if line in (".TP", ".PP") or line.startswith((".SS", ".SH")):
            if lines:
                paragraphs.append(" ".join(lines))
            lines = []
            if line.startswith((".SS", ".SH")):
                return paragraphs
        else:
            lines.append(roff_text(line))


def readme_summary():
    """The README's copy of it: the paragraphs and list items of its section,
    code spans and links as their text."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    section = text[text.index(f"## {SUMMARY}\n"):].split("\n")[1:]
    paragraphs, lines = [], []
    for line in section:
        if line.startswith("## "):
            break
        if not line.strip() or line.startswith("- "):
            if lines:
                paragraphs.append(" ".join(lines))
            lines = []
        if line.strip():
            lines.append(re.sub(r"\[([^]]*)\]\([^)]*\)", r"\1", line.removeprefix("- ").strip()).replace("`", ""))
    if lines:
        paragraphs.append(" ".join(lines))
    return paragraphs


class VerdictSummary(unittest.TestCase):
    def test_the_readme_shows_the_manuals_summary_of_verdicts(self):
        manual = manual_summary()
        self.assertGreater(len(manual), 5)
        self.assertEqual(readme_summary(), manual)

    def test_each_verdict_of_fixed_text_is_a_message_of_the_manual(self):
        messages = {line for entry in manual_messages() for line in entry if line}
        for paragraph in manual_summary():
            tag = re.match(r'"([^"]*)" \(status', paragraph)
            # Those with a part that varies are not fixed text.
            if tag and not tag.group(1).endswith((": file", " at XXXX:YYYY.")):
                with self.subTest(tag.group(1)):
                    self.assertIn(tag.group(1), messages)


if __name__ == "__main__":
    unittest.main()
