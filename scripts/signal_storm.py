#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Signals at random moments, as a hostile user sends them: thousands of
runs of the checker, each the foreground job of a session on a
pseudo-terminal (with job control, so that a stop stops it), on local files
of several kinds and, where the FUSE share of the tests can be mounted, a
slow share; the terminal sometimes held with Ctrl-S for up to 2 s. Each run
gets one to four signals (INT, TERM, HUP, QUIT, USR1, TSTP continued later,
WINCH) 0-300 ms after its start, and is checked: it ends as one of the
signals sent asks (or by itself, before they came), never by a crash or
SIGPIPE, within a bound (otherwise it is killed and counted as a hang), with
the terminal's modes as found after the run and during each stop.

Half the runs are jobs of a shell with job control: the shell takes the
terminal back at each stop, and a stopped run is then brought back with
`fg`, continued in the background with `bg` (the panes stop again), or
sent an ending signal and SIGCONT as `kill %1` does, which must end it
within the bound.

    scripts/signal_storm.py [--count N] [--seed S] [--workers W]
                            [--checker build/trkprobe]
                            [--share-helper build/tests/trk_fuse_share]
                            [--one-processor] [--emulator qemu-s390x-static]
    scripts/signal_storm.py --replay SEED     one run again, told in full

--one-processor runs every job on the first processor alone (the signal
thread and the working thread taking turns); --emulator runs a cross-built
checker under that emulator.

It prints the runs, how many ended as allowed, and each kind of fault with
how often it came and the seed of one run that shows it. Not part of the
tests: 2000 runs take a few minutes."""

import argparse
import multiprocessing
import os
import random
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import midi_files as mf  # noqa: E402
from foreground_job import Job, describe, modes_changed  # noqa: E402

ENDING = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1]
SENT = ENDING + [signal.SIGTSTP, signal.SIGWINCH]
CRASHES = {signal.SIGSEGV, signal.SIGABRT, signal.SIGBUS, signal.SIGILL, signal.SIGFPE, signal.SIGTRAP,
           signal.SIGSYS}
# An ending sent to a running (not stopped) job must end it within this.
ENDING_BOUND = 1.0
# A run that shows no ending this long after the last thing done to it hangs.
HANG = 4.0

# Set in each worker: the checker, the files by kind, the share's file.
SETUP = {}


# Every read of the file one that may wait (the read that takes only what
# the page cache holds refused), each answered 60 ms late.
WAITING_READS = ["strace", "-D", "-qq", "-o", os.devnull, "-e", "trace=pread64,preadv2",
                 "-e", "inject=preadv2:error=EOPNOTSUPP", "-e", "inject=pread64:delay_exit=60000"]
TWO_TRACKS = mf.header(tracks=2) + mf.track(5) + mf.track(6)


def make_files(work, share_path):
    """Each kind of run: the command put before the checker's, the file."""
    def write(name, data):
        return mf.write(os.path.join(work, name), data)
    kinds = {
        "small": ([], write("small.mid", TWO_TRACKS)),
        "walk": ([], write("walk.mid", mf.long_walk(256 << 20))),
        "slow walk": (mf.SLOW_READS, write("slow.mid", mf.long_walk(4 << 20, start=TWO_TRACKS))),
        "slow tracks": (mf.SLOW_READS, write("tracks.mid", mf.header(tracks=2000) + mf.track(1000) * 2000)),
        "waiting reads": (WAITING_READS, write("waits.mid", mf.long_walk(1 << 20, start=TWO_TRACKS))),
    }
    if share_path:
        kinds["share"] = ([], share_path)
    return kinds


def mount_share(helper, work, source):
    """The slow walk served by the FUSE share, each read 20 ms late; None
    where the share cannot be mounted here."""
    if not helper or not os.access(helper, os.X_OK) or not os.path.exists("/dev/fuse") or os.geteuid() != 0:
        return None, None
    mount = os.path.join(work, "share")
    os.makedirs(mount)
    r = subprocess.run([helper, "--delay-ms", "20", mount, source], capture_output=True, timeout=30)
    if r.returncode != 0:
        os.rmdir(mount)
        return None, None
    return mount, os.path.join(mount, os.path.basename(source))


def plan(seed):
    """What one run does, from its seed alone."""
    r = random.Random(seed)
    kinds = sorted(SETUP["files"])
    kind = r.choice(kinds)
    # A third of the moments fall in the start, where the terminal is taken.
    actions = sorted((r.uniform(0, 0.02) if r.random() < 0.3 else r.uniform(0, 0.3), r.choice(SENT))
                     for _ in range(r.randint(1, 4)))
    hold = None
    if r.random() < 0.4:
        hold = (r.uniform(0, 0.3), r.uniform(0, 2.0))
    # A job of a shell with job control: what the shell does after each
    # stop, in turn (the last one again once they are used).
    moves = None
    if r.random() < 0.5:
        moves = [r.choice(["fg", "fg", "fg", "bg", "kill"]) for _ in range(3)] + ["fg"]
    return {"kind": kind, "signals": actions, "hold": hold, "cont_after": r.uniform(0, 0.1),
            "size": r.choice([(80, 25), (80, 25), (132, 50), (1000, 1000)]), "moves": moves,
            "kill": r.choice(ENDING)}


def prepare_job():
    """In the job's child before the checker starts: no core files, and the
    first processor alone with --one-processor."""
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    if SETUP.get("one_processor"):
        os.sched_setaffinity(0, {sorted(os.sched_getaffinity(0))[0]})


def one_run(seed, tell=None):
    """Runs one plan; returns (seed, the faults found: [(kind, what)])."""
    p = plan(seed)
    before, path = SETUP["files"][p["kind"]]
    argv = before + SETUP.get("emulator", []) + [SETUP["checker"], path]
    faults = []
    width, height = p["size"]
    moves = list(p["moves"] or [])
    job = Job(argv, width=width, height=height, prepare=prepare_job, job_control=p["moves"] is not None)
    sent_bg = False
    # When `kill %1` was made: the shell does nothing more, the job must end.
    killed_at = None
    try:
        start = time.monotonic()
        todo = [(at, "signal", sig) for at, sig in p["signals"]]
        if p["hold"]:
            todo += [(p["hold"][0], "xoff", None), (p["hold"][0] + p["hold"][1], "xon", None)]
        todo.sort(key=lambda t: t[0])
        seen_stops = 0
        first_ending = None
        last_action = start
        cont_at = None
        while True:
            now = time.monotonic()
            if job.ending is not None:
                break
            while len(job.stops()) > seen_stops:
                seen_stops += 1
                if tell:
                    tell(f"{now - start:.3f} stopped by {signal.Signals(job.stops()[seen_stops - 1][1]).name}")
                changed = modes_changed(job.before, job.modes())
                if changed:
                    faults.append(("modes during a stop", changed))
                if not any(sig == signal.SIGTSTP for _, sig in p["signals"]) and not sent_bg:
                    faults.append(("stopped without a stop sent", ""))
                cont_at = now + p["cont_after"] if killed_at is None else None
            if killed_at is not None and now - killed_at > ENDING_BOUND:
                faults.append(("an ending sent to a stopped job lost", f"kill -{p['kill'].name[3:]} %1"))
                break
            if seen_stops > 6:
                faults.append(("stopped again and again", ""))
                break
            if cont_at is not None and now >= cont_at:
                move = (moves.pop(0) if len(moves) > 1 else moves[0]) if moves else "cont"
                if move == "fg":
                    job.fg()
                elif move == "bg":
                    job.bg()
                    sent_bg = True
                elif move == "kill":
                    job.kill_job(p["kill"])
                    killed_at = now
                    p["signals"].append((now - start, p["kill"]))
                    first_ending = now if first_ending is None else first_ending
                else:
                    job.signal(signal.SIGCONT)
                if tell:
                    tell(f"{now - start:.3f} {move if move != 'kill' else 'kill -' + p['kill'].name[3:]}")
                cont_at = None
                last_action = now
                if first_ending is not None:
                    first_ending = max(first_ending, now)
            if todo and now - start >= todo[0][0]:
                _, what, sig = todo.pop(0)
                if what == "signal":
                    try:
                        job.signal(sig)
                    except ProcessLookupError:
                        pass
                    if sig in ENDING and first_ending is None:
                        first_ending = now
                elif job.master is not None:
                    job.send(b"\x13" if what == "xoff" else b"\x11")
                if tell:
                    tell(f"{now - start:.3f} {sig.name if sig else what}")
                last_action = now
                continue
            stopped = len(job.stops()) > len([e for e in job.events if e[0] == "continued"])
            if not stopped and cont_at is None and now - last_action > HANG:
                faults.append(("hang", f"no ending {HANG:.0f} s after the last signal"))
                break
            job.pump(0.002)
        ending = job.ending
        if ending is None:
            # Killed as the run is left (finally).
            return seed, faults, "killed"
        kind, number = ending
        sent = {sig for _, sig in p["signals"] if now_sent(sig, start, p, job)}
        if kind == "killed" and number in CRASHES:
            faults.append(("crash", describe(ending)))
        elif kind == "killed" and number == signal.SIGPIPE:
            faults.append(("killed by SIGPIPE", ""))
        elif kind == "killed" and number not in sent:
            faults.append(("an ending no signal sent asks for", describe(ending)))
        elif kind == "exited" and number == 255 and signal.SIGINT not in sent:
            faults.append(("an ending no signal sent asks for", describe(ending)))
        elif kind == "exited" and number not in (0, 255):
            faults.append(("an ending no signal sent asks for", describe(ending)))
        elif kind == "exited" and number == 0 and first_ending is not None \
                and job.ended_at() - first_ending > ENDING_BOUND:
            faults.append(("an ending signal lost", f"ended by itself {job.ended_at() - first_ending:.2f} s later"))
        if first_ending is not None and (kind, number) != ("exited", 0) \
                and job.ended_at() - first_ending > ENDING_BOUND:
            faults.append(("a late ending", f"{job.ended_at() - first_ending:.2f} s after the signal"))
        changed = modes_changed(job.before, job.modes())
        if changed:
            faults.append(("modes after the run", changed))
        if tell:
            tell(f"{job.ended_at() - start:.3f} {describe(ending)}")
        return seed, faults, describe(ending)
    finally:
        job.kill()


def now_sent(sig, start, p, job):
    """Whether sig was sent before the job ended."""
    return any(s == sig and start + at <= job.ended_at() for at, s in p["signals"])


def init_worker(setup):
    SETUP.update(setup)
    signal.signal(signal.SIGINT, signal.SIG_IGN)


def safe_run(seed):
    try:
        return one_run(seed)
    except Exception as e:  # a run the storm itself could not make
        return seed, [("the storm's own failure", repr(e))], "unknown"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--workers", type=int, default=min(8, os.cpu_count() or 1))
    parser.add_argument("--checker", default="build/trkprobe")
    parser.add_argument("--share-helper", default="build/tests/trk_fuse_share")
    parser.add_argument("--replay", type=int, default=None, help="one run's seed, as printed")
    parser.add_argument("--one-processor", action="store_true", help="every job on the first processor alone")
    parser.add_argument("--emulator", default=None, help="the emulator a cross-built checker runs under")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="trkprobe-storm-")
    mount = None
    try:
        slow = mf.write(os.path.join(work, "share-source.mid"), mf.long_walk(2 << 20, start=TWO_TRACKS))
        mount, share_path = mount_share(args.share_helper, work, slow)
        setup = {"checker": os.path.abspath(args.checker), "files": make_files(work, share_path),
                 "one_processor": args.one_processor, "emulator": [args.emulator] if args.emulator else []}
        if args.replay is not None:
            init_worker(setup)
            print(plan(args.replay))
            seed, faults, ending = one_run(args.replay, tell=print)
            for kind, what in faults:
                print(f"fault: {kind} {what}")
            return 1 if faults else 0
        seed = args.seed if args.seed is not None else random.randrange(1 << 30)
        r = random.Random(seed)
        seeds = [r.getrandbits(48) for _ in range(args.count)]
        print(f"{args.count} runs, seed {seed}, {args.workers} workers, kinds: {', '.join(sorted(setup['files']))}")
        started = time.monotonic()
        allowed, faults, endings = 0, {}, {}
        with multiprocessing.Pool(args.workers, init_worker, (setup,)) as pool:
            for done, (run_seed, found, ending) in enumerate(pool.imap_unordered(safe_run, seeds), 1):
                endings[ending] = endings.get(ending, 0) + 1
                if not found:
                    allowed += 1
                for kind, what in found:
                    count, example, example_what = faults.get(kind, (0, run_seed, what))
                    faults[kind] = (count + 1, example, example_what)
                if done % 250 == 0:
                    print(f"  {done} runs, {allowed} allowed", flush=True)
        print(f"runs: {args.count}  allowed: {allowed}  ({time.monotonic() - started:.0f} s)")
        for kind, (count, example, what) in sorted(faults.items(), key=lambda f: -f[1][0]):
            print(f"  {kind}: {count}  (--replay {example}: {what})")
        print("endings: " + ", ".join(f"{e}: {n}" for e, n in sorted(endings.items(), key=lambda e: -e[1])))
        return 1 if faults else 0
    finally:
        if mount:
            subprocess.run(["umount", "-l", mount], capture_output=True)
        shutil.rmtree(work, True)


if __name__ == "__main__":
    sys.exit(main())
