# SPDX-License-Identifier: MIT
"""Writing small MIDI files for the terminal tests."""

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
# a file (those that may wait and those the page cache answers) is answered
# 20 ms late, as on a share far away (strace's fault
# injection; with -D the checker stays the process that was started, so that
# signals sent to it reach it). The walk's speed does not depend on the
# bytes, so only a slow file keeps it going for a test that acts during one.
SLOW_READS = ["strace", "-D", "-qq", "-o", "/dev/null", "-e", "trace=pread64,preadv2",
              "-e", "inject=pread64,preadv2:delay_exit=20000"]
SLOW_READS_WORDS = " ".join(SLOW_READS) + " "


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def track_line(count, length):
    b = struct.pack(">I", length)
    return f"  Trk {count:2d} length: {length:8d}    L4: {b[0]:3d} L3: {b[1]:3d} L2: {b[2]:3d} L1: {b[3]:3d}"
