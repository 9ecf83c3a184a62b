"""Running a command on a pseudo-terminal of 80 x 25, as on a user's
terminal: its wall time, peak memory and the bytes it sends."""

import fcntl
import os
import pty
import struct
import termios
import time


def run_on_terminal(argv, term="xterm-256color"):
    """Runs argv with standard input and output on a new pseudo-terminal;
    returns (status, seconds, peak KiB of the child, bytes it sent)."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    env = dict(os.environ, TERM=term)
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        os.close(master)
        os.execvpe(argv[0], argv, env)
    os.close(slave)
    sent = 0
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        sent += len(chunk)
    _, status, usage = os.wait4(pid, 0)
    seconds = time.monotonic() - start
    os.close(master)
    return os.waitstatus_to_exitcode(status), seconds, usage.ru_maxrss, sent
