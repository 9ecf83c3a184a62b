# SPDX-License-Identifier: MIT
"""Runs a command in a detached tmux pane of a given size and reads the
screen back: characters, colours of cells and the cursor."""

import itertools
import os
import re
import shlex
import subprocess
import time

import leftovers
from sgr import apply_sgr
from vt_screen import is_mark

# Terminal colour numbers of the PC colour order used by the checker.
ANSI = {"black": 0, "red": 1, "green": 2, "brown": 3, "blue": 4, "magenta": 5, "cyan": 6, "lightgray": 7}


class Cell:
    def __init__(self, ch, fg, bg, bold, blink):
        self.ch, self.fg, self.bg, self.bold, self.blink = ch, fg, bg, bold, blink

    def __repr__(self):
        return f"Cell({self.ch!r}, fg={self.fg}, bg={self.bg}, bold={self.bold}, blink={self.blink})"


# Numbers the servers of this process: an object's id() can come back once
# the object is gone, while the tmux server of its socket is still ending.
_servers = itertools.count()


class Pane:
    """A tmux server of its own with one pane running `script` under sh."""

    def __init__(self, script, workdir, width=80, height=25, term="tmux-256color"):
        self.dir = workdir
        self.socket = f"trkprobe-test-{os.getpid()}-{next(_servers)}"
        conf = os.path.join(self.dir, "tmux.conf")
        with open(conf, "w") as f:
            f.write(f"set -g default-terminal {term}\nset -g status off\n"
                    "set -g remain-on-exit on\nset -g history-limit 0\n")
        # Ended with the test, whatever ends it; the server's process and the
        # pane's process group are taken now, while the pane's shell runs.
        self.server = self.group = None
        leftovers.started(("tmux", self.socket), self.close)
        self.tmux("-f", conf, "new-session", "-d", "-s", "t", "-x", str(width), "-y", str(height),
                  "sh", "-c", script)
        self.server, self.group = map(int, self.tmux("display", "-p", "-t", "t", "#{pid} #{pane_pid}").split())

    def tmux(self, *args, check=True):
        # Bounded: a server that does not answer fails the test.
        done = subprocess.run(["tmux", "-L", self.socket, *args], capture_output=True, text=True,
                              errors="replace", timeout=30)
        if check and done.returncode != 0:
            raise AssertionError(f"tmux {' '.join(args[:3])} failed: {done.stderr.strip()}")
        return done.stdout

    def path(self, name):
        return os.path.join(self.dir, name)

    def wait_for(self, name, timeout=15.0):
        """Waits until the file `name` in the work folder exists."""
        deadline = time.time() + timeout
        while not os.path.exists(self.path(name)):
            if time.time() > deadline:
                raise AssertionError(f"timed out waiting for {name}; screen:\n" + "\n".join(self.rows()))
            time.sleep(0.05)
        time.sleep(0.2)

    def wait_until(self, holds, what, timeout=15.0):
        """Waits until holds(rows of the screen) is true."""
        deadline = time.time() + timeout
        while not holds(self.rows()):
            if time.time() > deadline:
                raise AssertionError(f"timed out waiting for {what}; screen:\n" + "\n".join(self.rows()))
            time.sleep(0.05)

    def wait_for_walk(self):
        """Waits until the track pane is drawn: the walk has begun."""
        self.wait_until(lambda rows: len(rows) > 9 and rows[9].startswith("╔"), "the track pane")

    def touch(self, name):
        open(self.path(name), "w").close()

    def send_keys(self, *keys):
        self.tmux("send-keys", "-t", "t", *keys)

    def rows(self):
        return self.tmux("capture-pane", "-p", "-t", "t").split("\n")[:-1]

    def cursor(self):
        x, y = self.tmux("display", "-p", "-t", "t", "#{cursor_x} #{cursor_y}").split()
        return int(x) + 1, int(y) + 1

    def cells(self, row):
        """The cells of a row (counted from 1) with their attributes."""
        line = self.tmux("capture-pane", "-p", "-e", "-t", "t", "-S", str(row - 1), "-E", str(row - 1))
        line = line.rstrip("\n")
        state = {"fg": None, "bg": None, "bold": False, "blink": False}
        cells = []
        for token in re.findall(r"\x1b\[[0-9;]*m|\x1b[^\[]|.", line, re.S):
            if token.startswith("\x1b["):
                apply_sgr(state, token[2:-1])
            elif not token.startswith("\x1b"):
                cells.append(Cell(token, state["fg"], state["bg"], state["bold"], state["blink"]))
        return cells

    def cell(self, x, y):
        return self.cells(y)[x - 1]

    def close(self):
        """Ends the server, and the pane's process group (the shell of the
        pane and what it runs in the foreground), which a hangup from the
        server need not end."""
        try:
            self.tmux("kill-server", check=False)
        except subprocess.TimeoutExpired:
            pass
        for pgid in (self.group, self.server):
            if pgid is not None:
                leftovers.kill_group(pgid)
        self.server = self.group = None
        leftovers.ended(("tmux", self.socket))


def read_file(folder, name):
    """The text of a small file a test script wrote, without its line end."""
    with open(os.path.join(folder, name)) as f:
        return f.read().strip()


def quote(text):
    return shlex.quote(text)


def frame(width, header):
    """The top line of a frame of `width` columns with a centred header."""
    w = width - 2
    start = (w + 2 - len(header)) // 2
    line = ["═"] * w
    line[start - 1:start - 1 + len(header)] = list(header)
    return "╔" + "".join(line) + "╗"


def pane_rows(lines, inner, count):
    """`count` rows of a frame's inside holding `lines`, padded to `inner`
    columns (a mark takes none, drawn with the character before it)."""
    rows = [("║" + line + " " * (inner - sum(not is_mark(ch) for ch in line)) + "║") for line in lines]
    rows += ["║" + " " * inner + "║"] * (count - len(rows))
    return rows


def bottom(width):
    return "╚" + "═" * (width - 2) + "╝"


# The panes' texts, like every text the checker writes, are interface: a
# test failing on a changed text means the text is to be kept
# (CONTRIBUTING.md, "What is interface").
BANNER = " MIDI file format identifier chunk and track walker "
TRACK_HEADER = ' "MTrk searching" '


def expected_screen(top_lines, track_lines):
    """The rows of an 80 x 25 screen showing both panes with these lines;
    without `track_lines` (None) the top pane alone."""
    rows = [frame(80, BANNER)] + pane_rows(top_lines, 78, 7) + [bottom(80)]
    if track_lines is None:
        return rows + [""] * 16
    rows += [frame(80, TRACK_HEADER)] + pane_rows(track_lines, 78, 13) + [bottom(80)]
    return rows + [""]
