# SPDX-License-Identifier: MIT
"""Benchmark input files: Standard MIDI Files of valid events, each track
ending in End of Track, so any MIDI reader takes them."""

import os
import random
import sys

# The chunks' bytes as the tests write them.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import midi_files  # noqa: E402

END_OF_TRACK = b"\x00\xff\x2f\x00"


def header(tracks, fmt=1, division=480):
    return midi_files.header(fmt=fmt, tracks=tracks, division=division)


def track(events):
    """A track chunk of `events`, ended by End of Track."""
    data = events + END_OF_TRACK
    return midi_files.track(len(data), data)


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


def tempo_track():
    """A conductor track: tempo 120 and 4/4, as files of a sequencer begin."""
    return track(b"\x00\xff\x51\x03\x07\xa1\x20" + b"\x00\xff\x58\x04\x04\x02\x18\x08")


def collection(folder, count=53):
    """`count` small files as a user's folder of songs holds them: format 1,
    a tempo track and 1 to 15 instrument tracks of 20 to 800 notes each
    (about 1 to 100 KB), the same files on every run."""
    os.makedirs(folder, exist_ok=True)
    paths = []
    for i in range(count):
        path = os.path.join(folder, f"song{i:02d}.mid")
        paths.append(path)
        if os.path.exists(path):
            continue
        instruments = 1 + (i * 7) % 15
        body = b"".join(track(notes(20 + (i * 131 + k * 57) % 780)) for k in range(instruments))
        with open(path, "wb") as f:
            f.write(header(1 + instruments) + tempo_track() + body)
    return paths


def walk_after_track(path, walked=8 << 20, noise=False):
    """A valid header, one track, then `walked` bytes without a track id:
    zeros, or with `noise` bytes of a fixed pseudo-random sequence, in which
    one byte in 256 is an "M" that the walk must look at."""
    data = bytes(walked)
    if noise:
        data = random.Random(1).randbytes(walked).replace(b"MTrk", b"MTrK")
    with open(path, "wb") as f:
        f.write(header(1) + track(notes(3)) + data)
    return path


def cached(folder, name, make, *args):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        make(path, *args)
        # Written back now, so that no writeback runs while it is timed.
        with open(path, "rb") as f:
            os.fsync(f.fileno())
    return path
