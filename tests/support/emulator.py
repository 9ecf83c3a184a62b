# SPDX-License-Identifier: MIT
"""The emulator the built programs run under in a cross build: CTest sets
TRKPROBE_EMULATOR (for example a qemu-user command line); on the host it is
empty and programs run as they are."""

import os
import shlex

WORDS = shlex.split(os.environ.get("TRKPROBE_EMULATOR", ""))


def command(program, *args):
    """The argument list that runs the built `program` with `args`."""
    return WORDS + [program, *args]


def shell(program):
    """The same as shell words, to put before the program's arguments."""
    return " ".join(shlex.quote(word) for word in WORDS + [program])
