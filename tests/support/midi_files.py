# SPDX-License-Identifier: MIT
"""Writing small MIDI files for the terminal tests."""

import os
import shlex
import struct


def header(length=6, fmt=1, tracks=1, division=480):
    return b"MThd" + struct.pack(">IHHH", length, fmt, tracks, division)


def track(length, data=None):
    return b"MTrk" + struct.pack(">I", length) + (bytes(length) if data is None else data)


def long_walk(size=64 << 20, start=None):
    """A valid header (or `start`: a header and tracks) and then `size` bytes
    of "M", each of which may begin an id. The walk goes over them as fast as
    over any other bytes; run under SLOW_READS it takes seconds."""
    return (header(tracks=1) if start is None else start) + b"M" * size


# A command to put before the checker's so that a walk lasts: every read of
# a file answered 20 ms late (slow_reads.sh).
SLOW_READS = ["sh", os.path.join(os.path.dirname(os.path.abspath(__file__)), "slow_reads.sh")]
SLOW_READS_WORDS = " ".join(shlex.quote(word) for word in SLOW_READS) + " "


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def track_line(count, length):
    b = struct.pack(">I", length)
    return f"  Trk {count:2d} length: {length:8d}    L4: {b[0]:3d} L3: {b[1]:3d} L2: {b[2]:3d} L1: {b[3]:3d}"
