# SPDX-License-Identifier: MIT
"""A program run as the foreground job of a session on a pseudo-terminal,
as a shell with job control runs it: a stand-in for the shell leads the
session and has the terminal as its controlling terminal, the program runs
in a process group of its own that is the terminal's foreground group, so
that Ctrl-Z and SIGTSTP really stop it (a group without a parent in its
session is orphaned, and the kernel drops stops sent to it). The stand-in
reports each stop, continue and the end of the program; the test keeps the
terminal's other side, reads all that is sent there and compares the
terminal's modes with those it had before the run."""

import fcntl
import os
import pty
import select
import signal
import struct
import termios
import time

# The signals Python ignores for itself, which a program it starts inherits
# ignored: a shell's job starts with them at their default.
_PYTHON_IGNORES = (signal.SIGPIPE, signal.SIGXFSZ)


def set_size(fd, width, height):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", height, width, 0, 0))


def modes(fd):
    """The terminal's modes as tcgetattr gives them (on either side of a
    pseudo-terminal: both give the terminal's)."""
    return termios.tcgetattr(fd)


_FLAGS = {
    0: ("iflag", ["IGNBRK", "BRKINT", "ICRNL", "INLCR", "IGNCR", "IXON", "IXOFF", "IXANY", "ISTRIP", "IUTF8"]),
    1: ("oflag", ["OPOST", "ONLCR", "OCRNL", "ONLRET"]),
    3: ("lflag", ["ISIG", "ICANON", "ECHO", "ECHOE", "ECHOK", "ECHONL", "ECHOCTL", "ECHOKE", "IEXTEN", "TOSTOP",
                  "NOFLSH"]),
}


def modes_changed(before, after):
    """What differs between two sets of modes, in words ("" when none)."""
    if before == after:
        return ""
    said = []
    for index, (field, names) in _FLAGS.items():
        for name in names:
            bit = getattr(termios, name, 0)
            was, now = bool(before[index] & bit), bool(after[index] & bit)
            if was != now:
                said.append(f"{name} {'on' if now else 'off'}")
    if before[6] != after[6]:
        said.append("control characters changed")
    return ", ".join(said) or "modes changed"


def describe(ending):
    """An ending (see Job.ending) as a shell would name it."""
    if ending is None:
        return "no ending"
    kind, number = ending
    if kind == "exited":
        return f"exit status {number}"
    return f"killed by {signal.Signals(number).name}"


def _run_job(argv, env, slave, events, commands, prepare, job_control, background):
    """The shell's stand-in, in the child: leads a new session, starts the
    program as its foreground job (in the background with `background`),
    reports what becomes of it. With `job_control` it does with the
    terminal what a shell does: takes it back when the job stops, and
    hands it over on the test's "fg"."""
    os.setsid()
    fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
    # Signals the test sends the job before it runs the program end it as
    # they would end the program, not by way of Python's handlers.
    mask = signal.pthread_sigmask(signal.SIG_BLOCK, signal.valid_signals())
    pid = os.fork()
    if pid == 0:
        try:
            signal.signal(signal.SIGINT, signal.SIG_DFL)
            os.setpgid(0, 0)
            if not background:
                # Taking the terminal from the background, as a shell's
                # child does before it runs the job.
                signal.signal(signal.SIGTTOU, signal.SIG_IGN)
                os.tcsetpgrp(slave, os.getpid())
                signal.signal(signal.SIGTTOU, signal.SIG_DFL)
            for sig in _PYTHON_IGNORES:
                signal.signal(sig, signal.SIG_DFL)
            for fd in (0, 1, 2):
                os.dup2(slave, fd)
            if prepare is not None:
                prepare()
            signal.pthread_sigmask(signal.SIG_SETMASK, mask)
            os.execvpe(argv[0], argv, env)
        finally:
            os._exit(127)
    try:
        os.setpgid(pid, pid)
    except OSError:
        pass
    # The stand-in stays out of the way of what the test sends the job, and
    # may change the terminal's foreground as a shell does.
    for sig in (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTSTP, signal.SIGTTOU, signal.SIGTTIN):
        signal.signal(sig, signal.SIG_IGN)
    os.write(events, f"pid {pid}\n".encode())
    os.set_blocking(commands, False)
    while True:
        try:
            done, status = os.waitpid(pid, os.WUNTRACED | os.WCONTINUED | (os.WNOHANG if job_control else 0))
        except ChildProcessError:
            break
        if done == 0:
            try:
                asked = os.read(commands, 64)
            except BlockingIOError:
                asked = b""
            for command in asked:
                if command == ord("f"):
                    os.tcsetpgrp(slave, pid)
                if command in (ord("f"), ord("b")):
                    os.killpg(pid, signal.SIGCONT)
            select.select([commands], [], [], 0.001)
            continue
        if os.WIFSTOPPED(status):
            if job_control:
                os.tcsetpgrp(slave, os.getpgrp())
            os.write(events, f"stopped {os.WSTOPSIG(status)}\n".encode())
        elif os.WIFCONTINUED(status):
            os.write(events, b"continued 0\n")
        elif os.WIFSIGNALED(status):
            os.write(events, f"killed {os.WTERMSIG(status)}\n".encode())
            break
        else:
            os.write(events, f"exited {os.WEXITSTATUS(status)}\n".encode())
            break


class Job:
    """The program while it runs as the foreground job: `pid` (the program,
    which the test signals), `master` (the terminal's side the test types
    on), `before` (the terminal's modes before the run), `sent` (every byte
    the program sent to the terminal), `events` (each stop, continue and the
    ending with the time it was seen), `ending` once it ended: ("exited",
    status) or ("killed", signal).

    With `job_control`, the stand-in takes the terminal back whenever the
    job stops, as a shell does; `fg()` and `bg()` continue it as the
    shell's commands do, `kill_job(sig)` sends sig and SIGCONT as `kill %1`
    does. With `background`, the job starts without the terminal, as `&`
    starts it."""

    def __init__(self, argv, width=80, height=25, term="xterm-256color", env=None, prepare=None, job_control=False,
                 background=False):
        self.master, slave = pty.openpty()
        set_size(slave, width, height)
        self.before = modes(slave)
        read_events, write_events = os.pipe()
        read_commands, self._commands = os.pipe()
        env = dict(os.environ, TERM=term, **(env or {}))
        self.shell = os.fork()
        if self.shell == 0:
            try:
                os.close(self.master)
                os.close(read_events)
                os.close(self._commands)
                _run_job(argv, env, slave, write_events, read_commands, prepare, job_control, background)
            finally:
                os._exit(0)
        os.close(slave)
        os.close(write_events)
        os.close(read_commands)
        self.events_fd = read_events
        self.sent = bytearray()
        self.events = []
        self.ending = None
        self._partial = b""
        self._terminal_open = True
        self.pid = None
        self.pump(until=lambda: self.pid is not None, timeout=10)
        if self.pid is None:
            self.kill()
            raise AssertionError(f"{argv[0]} did not start")

    def send(self, data):
        """Types data on the terminal (^S holds its output, ^Q frees it)."""
        os.write(self.master, data)

    def signal(self, sig):
        """Sends sig to the job; one that has ended already (a short run may
        end before the moment chosen) is told nothing, its ending is then
        the one to check."""
        try:
            os.kill(self.pid, sig)
        except ProcessLookupError:
            pass

    def fg(self):
        """The shell's `fg`: the terminal to the job, then SIGCONT."""
        os.write(self._commands, b"f")

    def bg(self):
        """The shell's `bg`: SIGCONT, the terminal kept."""
        os.write(self._commands, b"b")

    def kill_job(self, sig):
        """The shell's `kill -SIG %1`: sig, then SIGCONT, to the job."""
        self.signal(sig)
        self.signal(signal.SIGCONT)

    def modes(self):
        return modes(self.master)

    def stops(self):
        return [e for e in self.events if e[0] == "stopped"]

    def pump(self, seconds=None, until=None, timeout=None):
        """Reads what the program sends and what the stand-in reports, for
        `seconds`, or until `until()` holds (False when it did not within
        `timeout`), or until the job ended."""
        end = time.monotonic() + (seconds if seconds is not None else timeout if timeout is not None else 60.0)
        while True:
            if until is not None and until():
                return True
            now = time.monotonic()
            if now >= end or (self.ending is not None and until is None):
                return until is None
            fds = [self.events_fd] + ([self.master] if self._terminal_open else [])
            ready, _, _ = select.select(fds, [], [], min(end - now, 0.005))
            if self.master in ready:
                try:
                    chunk = os.read(self.master, 1 << 16)
                except OSError:
                    chunk = b""
                # Every side of the program's closed: nothing more comes.
                self._terminal_open = bool(chunk)
                self.sent += chunk
            if self.events_fd in ready:
                self._read_events()

    def _read_events(self):
        data = os.read(self.events_fd, 4096)
        if not data:
            if self.ending is None:
                self.ending = ("lost", 0)
            return
        self._partial += data
        while b"\n" in self._partial:
            line, self._partial = self._partial.split(b"\n", 1)
            kind, number = line.decode().split()
            if kind == "pid":
                self.pid = int(number)
                continue
            event = (kind, int(number), time.monotonic())
            self.events.append(event)
            if kind in ("exited", "killed"):
                self.ending = (kind, int(number))

    def wait_stop(self, count, timeout):
        """True once the job has stopped `count` times."""
        return self.pump(until=lambda: len(self.stops()) >= count or self.ending is not None, timeout=timeout) \
            and len(self.stops()) >= count

    def wait_end(self, timeout):
        """The ending, or None when the job did not end within timeout."""
        self.pump(until=lambda: self.ending is not None, timeout=timeout)
        return self.ending

    def ended_at(self):
        return next(e[2] for e in self.events if e[0] in ("exited", "killed"))

    def kill(self):
        """Ends the job and its stand-in whatever they do; closes the
        terminal. Returns the ending the job had. The job's whole process
        group is ended: what the program started ends with it."""
        if self.pid is not None and self.ending is None:
            for sig in (signal.SIGKILL, signal.SIGCONT):
                try:
                    os.killpg(self.pid, sig)
                except ProcessLookupError:
                    pass
            self.wait_end(10)
        try:
            os.waitpid(self.shell, 0)
        except ChildProcessError:
            pass
        os.close(self.events_fd)
        os.close(self._commands)
        if self.master is not None:
            os.close(self.master)
            self.master = None
            self._terminal_open = False
        return self.ending

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()
