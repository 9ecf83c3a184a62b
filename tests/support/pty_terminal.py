# SPDX-License-Identifier: MIT
"""Running a program on a pseudo-terminal of a given size, as on a user's
terminal, and keeping every byte it sends there."""

import fcntl
import os
import pty
import select
import struct
import termios
import time

import leftovers


def set_size(fd, width, height):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", height, width, 0, 0))


class Running:
    """The program while it runs: its process id and the terminal's side the
    test holds."""

    def __init__(self, pid, master):
        self.pid, self.master = pid, master

    def resize(self, width, height):
        set_size(self.master, width, height)

    def send(self, data):
        """Types data on the terminal (^S and ^Q hold and free its output)."""
        os.write(self.master, data)

    def echoes(self):
        """True when the terminal echoes what is typed (its modes as the
        program left them)."""
        return bool(termios.tcgetattr(self.master)[3] & termios.ECHO)


def next_chunk(master):
    """What the pseudo-terminal's master gives next; nothing once the program
    has closed the terminal (the end of file, or the EIO Linux gives)."""
    try:
        return os.read(master, 1 << 16)
    except OSError:
        return b""


def run(argv, width=80, height=25, term="xterm-256color", watch=None, timeout=60.0, env=None, prepare=None,
        ended=None):
    """Runs argv with standard input, output and error on a new
    pseudo-terminal that is its controlling terminal. `watch`, when given, is
    called with (the bytes just read, a Running) after each read, and with no
    bytes when a tenth of a second passes without any. `env` adds
    to the environment (a value of None takes the variable out); `prepare` is called in the child just before the
    program starts (signal masks, file flags); `ended` with the Running once
    the program has closed the terminal. Returns (exit status or 128 +
    signal, bytes sent)."""
    status, data, _ = run_with_usage(argv, width, height, term, watch, timeout, env, prepare, ended)
    return status, data


def run_with_usage(argv, width=80, height=25, term="xterm-256color", watch=None, timeout=60.0, env=None,
                   prepare=None, ended=None):
    """As run, and also the resource usage of the program (os.wait4's)."""
    master, slave = pty.openpty()
    set_size(slave, width, height)
    env = {k: v for k, v in dict(os.environ, TERM=term, **(env or {})).items() if v is not None}
    pid = os.fork()
    if pid == 0:
        try:
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            for fd in (0, 1, 2):
                os.dup2(slave, fd)
            os.close(master)
            if prepare is not None:
                prepare()
            os.execvpe(argv[0], argv, env)
        finally:
            os._exit(127)
    os.close(slave)
    # The program leads a process group of its own (its session's), which
    # is ended with it, whatever ends the test.
    leftovers.started(("pty", pid), lambda: leftovers.kill_group(pid))
    running = Running(pid, master)
    data = bytearray()
    deadline = time.monotonic() + timeout
    finished = False
    try:
        while True:
            if time.monotonic() > deadline:
                leftovers.kill_group(pid)
                raise AssertionError(f"{argv[0]} did not end in {timeout} s")
            ready, _, _ = select.select([master], [], [], 0.1)
            if not ready:
                # Also while nothing comes: the program may be waiting.
                if watch is not None:
                    watch(b"", running)
                continue
            chunk = next_chunk(master)
            if not chunk:
                break
            data += chunk
            if watch is not None:
                watch(chunk, running)
        if ended is not None:
            ended(running)
        finished = True
    finally:
        os.close(master)
        # A test that failed on the way ends the program at once.
        if not finished:
            leftovers.kill_group(pid)
        # The terminal closed is not the end of the process: bounded too.
        while (os.waitid(os.P_PID, pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is None
               and time.monotonic() < deadline):
            time.sleep(0.01)
        # Whatever is left in the program's group (the program too, past
        # the bound) ends before the program's exit is collected.
        leftovers.kill_group(pid)
        _, status, usage = os.wait4(pid, 0)
        leftovers.ended(("pty", pid))
    code = os.waitstatus_to_exitcode(status)
    return (128 - code if code < 0 else code), bytes(data), usage
