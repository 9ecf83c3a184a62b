"""Writing small MIDI files for the terminal tests."""

import struct


def header(length=6, fmt=1, tracks=1, division=480):
    return b"MThd" + struct.pack(">IHHH", length, fmt, tracks, division)


def track(length, data=None):
    return b"MTrk" + struct.pack(">I", length) + (bytes(length) if data is None else data)


def long_walk(size=64 << 20, start=None):
    """A valid header (or `start`: a header and tracks) and then `size` bytes
    of "M": the walk goes over plain bytes at memory speed, but each "M" may
    begin an id and is stepped through on its own, so this takes the walk
    seconds."""
    return (header(tracks=1) if start is None else start) + b"M" * size


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def track_line(count, length):
    b = struct.pack(">I", length)
    return f"  Trk {count:2d} length: {length:8d}    L4: {b[0]:3d} L3: {b[1]:3d} L2: {b[2]:3d} L1: {b[3]:3d}"
