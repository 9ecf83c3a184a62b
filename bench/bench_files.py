"""Benchmark input files: Standard MIDI Files of valid events, each track
ending in End of Track, so any MIDI reader takes them."""

import os
import struct

END_OF_TRACK = b"\x00\xff\x2f\x00"


def header(tracks, fmt=1, division=480):
    return b"MThd" + struct.pack(">IHHH", 6, fmt, tracks, division)


def track(events):
    data = events + END_OF_TRACK
    return b"MTrk" + struct.pack(">I", len(data)) + data


def notes(pairs):
    """`pairs` notes, each a note on at once and its note off a beat later."""
    one = bytearray()
    for i in range(pairs):
        key = 36 + i % 48
        one += bytes([0x00, 0x90, key, 0x64, 0x83, 0x60, 0x80, key, 0x40])
    return bytes(one)


def many_tracks(path, count=10_000):
    """`count` small tracks of a few notes each."""
    body = track(notes(3))
    with open(path, "wb") as f:
        f.write(header(count))
        for _ in range(count):
            f.write(body)
    return path


def large_tracks(path, size=100 << 20, tracks=16):
    """About `size` bytes in `tracks` tracks of many notes."""
    pairs = (size // tracks) // 9
    body = track(notes(pairs))
    with open(path, "wb") as f:
        f.write(header(tracks))
        for _ in range(tracks):
            f.write(body)
    return path


def junk_after_header(path, walked):
    """A valid header and `walked` bytes without a track id: a region the
    scan walks byte by byte."""
    with open(path, "wb") as f:
        f.write(header(1))
        f.write(bytes(walked))
    return path


def cached(folder, name, make, *args):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        make(path, *args)
    return path
