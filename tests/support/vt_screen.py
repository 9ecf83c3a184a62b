# SPDX-License-Identifier: MIT
"""A small terminal emulator for the sequences an xterm-256color entry gives:
it takes the bytes a program sent and keeps the screen, the cursor, the
scroll region and the attributes, and notes where each scroll happened. Any
sequence it does not know is an error, so a test sees everything sent. A
combining mark or a joiner is drawn in the cell of the character before
it, one with no character before it on its row is an error, and so is a
format character that a terminal would not show (a bidi control, the byte
order mark).

Rows are kept sparsely (a dict of rows, each a dict of cells over a fill),
so that very large sizes cost only what is drawn."""

import re
import unicodedata

from sgr import apply_sgr

STRICT_FLAGS = {1: ("bold", True), 5: ("blink", True)}

CSI = re.compile(rb"\x1b\[([0-9;?]*)([@-~])")

# Characters a terminal draws in the cell of the character before them:
# combining marks and the two joiners.
JOINERS = "\u200c\u200d"
# Format characters that are visible, with a cell of their own.
VISIBLE_FORMATS = "\u00ad\u0600\u0601\u0602\u0603\u0604\u0605\u06dd\u070f\u0890\u0891\u08e2"


def is_mark(ch):
    return unicodedata.category(ch) in ("Mn", "Me") or ch in JOINERS


# The VT100 line-drawing set's characters that frames are drawn with, as
# the terminal shows them.
LINE_DRAWING = {"j": "┘", "k": "┐", "l": "┌", "m": "└", "q": "─", "x": "│", "n": "┼", "t": "├", "u": "┤",
                "v": "┴", "w": "┬"}


class Cell:
    __slots__ = ("ch", "fg", "bg", "bold", "blink")

    def __init__(self, ch=" ", fg=None, bg=None, bold=False, blink=False):
        self.ch, self.fg, self.bg, self.bold, self.blink = ch, fg, bg, bold, blink

    def __repr__(self):
        return f"Cell({self.ch!r}, fg={self.fg}, bg={self.bg}, bold={self.bold}, blink={self.blink})"


class Row:
    __slots__ = ("fill", "cells")

    def __init__(self, fill=None):
        self.fill = fill  # background of cells not in `cells`
        self.cells = {}


class Screen:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.rows = {}  # by row + base
        self.base = 0  # rows scrolled off the whole screen
        self.x, self.y = 1, 1
        self.wrap_pending = False
        self.top, self.bottom = 1, height
        self.attr = dict(fg=None, bg=None, bold=False, blink=False)
        self.saved = None
        self.scrolls = []  # (byte offset, region top, region bottom) of each scroll
        self.region_sets = []  # (byte offset, top, bottom)
        self.bells = 0
        # The character sets designated as G0 and G1 ("B" ASCII, "0" line
        # drawing) and the one in use.
        self.charsets = ["B", "B"]
        self.shifted = 0
        self.offset = 0
        self._pending = b""

    # ---- reading the screen ----

    def row(self, y):
        return self.rows.get(y + self.base) or Row()

    def _row_for_writing(self, y):
        return self.rows.setdefault(y + self.base, Row())

    def _set_row(self, y, row):
        if row is None:
            self.rows.pop(y + self.base, None)
        else:
            self.rows[y + self.base] = row

    def cell(self, x, y):
        r = self.row(y)
        return r.cells.get(x) or Cell(bg=r.fill)

    def text(self, y, width=None):
        r = self.row(y)
        w = width or self.width
        return "".join((r.cells[x].ch if x in r.cells else " ") for x in range(1, w + 1)).rstrip()

    def lines(self, height=None, width=None):
        return [self.text(y, width) for y in range(1, (height or self.height) + 1)]

    # ---- changing it ----

    def resize(self, width, height):
        """As a terminal resized: cells beyond the new size are gone, the
        scroll region is the whole screen."""
        for key in [k for k in self.rows if not 1 <= k - self.base <= height]:
            del self.rows[key]
        for r in self.rows.values():
            for x in [x for x in r.cells if x > width]:
                del r.cells[x]
        self.width, self.height = width, height
        self.top, self.bottom = 1, height
        self.x, self.y = min(self.x, width), min(self.y, height)
        self.wrap_pending = False

    def in_line_drawing(self):
        """True while the terminal writes in its line-drawing set."""
        return self.charsets[self.shifted] == "0"

    def _put(self, ch):
        if self.in_line_drawing():
            ch = LINE_DRAWING.get(ch, ch)
        if ch >= "\x80" and is_mark(ch):
            # Into the cell before the cursor, or the last column's while the
            # wrap is pending; none before it on the row is the sender's fault.
            x = self.x if self.wrap_pending else self.x - 1
            if x < 1:
                raise ValueError(f"mark {ch!r} with no character before it at {self.offset}")
            r = self._row_for_writing(self.y)
            r.cells.setdefault(x, Cell(bg=r.fill)).ch += ch
            return
        if ch >= "\x80" and unicodedata.category(ch) == "Cf" and ch not in VISIBLE_FORMATS:
            raise ValueError(f"format character {ch!r} sent at {self.offset}")
        if self.wrap_pending:
            self.wrap_pending = False
            self.x = 1
            self._line_feed()
        self._row_for_writing(self.y).cells[self.x] = Cell(ch, **self.attr)
        if self.x == self.width:
            self.wrap_pending = True
        else:
            self.x += 1

    def _scroll_up(self, top, bottom):
        self.scrolls.append((self.offset, top, bottom))
        if top == 1 and bottom == self.height:
            self._set_row(1, None)
            self.base += 1
        else:
            for y in range(top, bottom):
                self._set_row(y, self.rows.get(y + 1 + self.base))
        self._set_row(bottom, Row(self.attr["bg"]) if self.attr["bg"] is not None else None)

    def _line_feed(self):
        if self.y == self.bottom:
            self._scroll_up(self.top, self.bottom)
        elif self.y < self.height:
            self.y += 1

    def _erase(self, y, first, last):
        if last >= self.width and first == 1:
            self._set_row(y, Row(self.attr["bg"]))
            return
        r = self._row_for_writing(y)
        for x in range(first, min(last, self.width) + 1):
            r.cells[x] = Cell(" ", bg=self.attr["bg"])
        if last >= self.width:
            # The row's end takes the erase's background.
            for x in list(r.cells):
                if x > self.width:
                    del r.cells[x]

    def _sgr(self, params):
        # Only what the entry sends: bold and blink come off through sgr0.
        apply_sgr(self.attr, params, flags=STRICT_FLAGS, strict=True)

    def _csi(self, params, final):
        nums = [int(p) if p else 0 for p in params.split(";")] if params else []

        def arg(i, default=1):
            return nums[i] if len(nums) > i and nums[i] else default

        self.wrap_pending = False if final not in "mX" else self.wrap_pending
        if final == "H":
            self.y, self.x = min(arg(0), self.height), min(arg(1), self.width)
        elif final == "r":
            self.top, self.bottom = arg(0), arg(1, self.height)
            self.region_sets.append((self.offset, self.top, self.bottom))
            self.x, self.y = 1, 1
        elif final == "m":
            self._sgr(params)
        elif final == "C":
            self.x = min(self.x + arg(0), self.width)
        elif final == "D":
            self.x = max(self.x - arg(0), 1)
        elif final == "A":
            self.y = max(self.y - arg(0), self.top if self.y >= self.top else 1)
        elif final == "B":
            self.y = min(self.y + arg(0), self.bottom if self.y <= self.bottom else self.height)
        elif final == "G":
            self.x = min(arg(0), self.width)
        elif final == "d":
            self.y = min(arg(0), self.height)
        elif final == "X":
            self.wrap_pending = False
            self._erase(self.y, self.x, self.x + arg(0) - 1)
        elif final == "K" and arg(0, 0) == 0:
            self._erase(self.y, self.x, self.width)
        elif final == "J" and arg(0, 0) in (0, 2):
            if arg(0, 0) == 0:
                self._erase(self.y, self.x, self.width)
                first = self.y + 1
            else:
                first = 1
            if self.attr["bg"] is None:
                for key in [k for k in self.rows if k - self.base >= first]:
                    del self.rows[key]
            else:
                for y in range(first, self.height + 1):
                    self._set_row(y, Row(self.attr["bg"]))
        elif final == "S":
            for _ in range(arg(0)):
                self._scroll_up(self.top, self.bottom)
        else:
            raise ValueError(f"CSI {params} {final} not known")

    def feed(self, data):
        """Takes bytes as the terminal would receive them."""
        data = self._pending + data
        self._pending = b""
        i = 0
        n = len(data)
        while i < n:
            b = data[i]
            if b == 0x1B:
                if i + 1 >= n:
                    break
                nxt = data[i + 1]
                if nxt == ord("["):
                    m = CSI.match(data, i)
                    if not m:
                        if len(data) - i < 32:
                            break
                        raise ValueError(f"bad CSI at {self.offset}: {data[i:i + 16]!r}")
                    self._csi(m.group(1).decode(), m.group(2).decode())
                    step = m.end() - i
                elif nxt in (ord("("), ord(")")):
                    if i + 2 >= n:
                        break
                    self.charsets[nxt - ord("(")] = chr(data[i + 2])
                    step = 3
                elif nxt == ord("7"):
                    self.saved = (self.x, self.y, dict(self.attr), self.wrap_pending)
                    step = 2
                elif nxt == ord("8"):
                    if self.saved:
                        self.x, self.y, attr, self.wrap_pending = self.saved
                        self.attr = dict(attr)
                    step = 2
                elif nxt == ord("M"):
                    self.wrap_pending = False
                    if self.y == self.top:
                        raise ValueError("reverse scroll not expected")
                    self.y = max(self.y - 1, 1)
                    step = 2
                else:
                    raise ValueError(f"ESC {chr(nxt)!r} not known")
                self.offset += step
                i += step
                continue
            if b < 0x20 or b == 0x7F:
                if b == 0x0D:
                    self.x, self.wrap_pending = 1, False
                elif b == 0x0A:
                    self.wrap_pending = False
                    self._line_feed()
                elif b == 0x08:
                    self.wrap_pending = False
                    self.x = max(self.x - 1, 1)
                elif b == 0x07:
                    self.bells += 1
                elif b in (0x0E, 0x0F):
                    self.shifted = 1 if b == 0x0E else 0
                else:
                    raise ValueError(f"control {b:#x} not known")
                self.offset += 1
                i += 1
                continue
            # One UTF-8 character.
            length = 1 if b < 0x80 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
            if i + length > n:
                break
            self._put(data[i:i + length].decode("utf-8"))
            self.offset += length
            i += length
        self._pending = data[i:]
