"""The Claude Desktop copies of one test home, read from /proc, and their clean-up."""

import ctypes
import os
import signal
import subprocess
import time

PR_SET_CHILD_SUBREAPER = 36


def become_subreaper():
    """Copies outlive the agent that started them; they become our children, and we reap them."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def stop(process, grace=5.0):
    """Ends a process started here (a Popen): SIGTERM, SIGKILL after the grace time; reaped."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def _read(path):
    try:
        with open(path, "rb") as file:
            return file.read()
    except OSError:
        return None


def _state(pid):
    stat = _read(f"/proc/{pid}/stat")
    if not stat:
        return None
    return stat.rsplit(b")", 1)[1].split()[0].decode()


def _environment(pid):
    raw = _read(f"/proc/{pid}/environ")
    if raw is None:
        return None
    environment = {}
    for entry in raw.split(b"\0"):
        if b"=" in entry:
            name, value = entry.split(b"=", 1)
            environment[name.decode(errors="replace")] = value.decode(errors="replace")
    return environment


def _pids():
    return [int(name) for name in os.listdir("/proc") if name.isdigit()]


class Copy:
    """One running Claude Desktop main process."""

    def __init__(self, pid, arguments, environment, rewritten=False):
        self.pid = pid
        self.arguments = arguments
        self.environment = environment
        # It had rewritten its argument area, as Chromium does 300 ms after its start: its
        # environment's first strings may be overwritten by then, and not as it was started.
        self.rewritten = rewritten
        self.user_data_dir = next(
            (a[len("--user-data-dir="):] for a in arguments[1:] if a.startswith("--user-data-dir=")), None)

    def __repr__(self):
        config = self.environment.get("CLAUDE_CONFIG_DIR")
        state = " (argument area rewritten)" if self.rewritten else ""
        return f"<copy {self.pid} {self.arguments[1:]} CLAUDE_CONFIG_DIR={config}{state}>"


def _program(pid):
    """The program the process runs; None when it cannot be read (gone, or no pid)."""
    try:
        return os.readlink(f"/proc/{pid}/exe") if pid else None
    except OSError:
        return None


def _runs_from(pid, folder):
    """Whether the process's program lies in the folder. A Chromium-style program that rewrote
    its argument area into a longer string has overwritten its environment's strings."""
    return (_program(pid) or "").startswith(folder + os.sep)


def processes_of_home(home):
    """Every live process whose environment has this HOME or whose program lies in it, except
    this one."""
    found = []
    for pid in _pids():
        if pid == os.getpid():
            continue
        environment = _environment(pid)
        if environment is None:
            continue
        if environment.get("HOME") != home and not _runs_from(pid, home):
            continue
        if _state(pid) in (None, "Z", "X"):
            continue
        found.append(pid)
    return found


def claude_copies(executable, home):
    """The main processes of the Claude executable started with this HOME, in kernel order."""
    real = os.path.realpath(executable)
    copies = []
    for pid in processes_of_home(home):
        if _program(pid) != real:
            continue
        if _program(parent(pid)) == real:
            # A helper a copy is starting: until its exec it shares its parent's memory and
            # shows that copy's program, arguments and environment as its own.
            continue
        raw = _read(f"/proc/{pid}/cmdline")
        if not raw:
            continue
        arguments = [a.decode(errors="replace") for a in raw.split(b"\0")[:-1]]
        rewritten = bool(arguments) and arguments[0].startswith(real + " ") and not any(arguments[1:])
        if rewritten:
            # Rewritten as Chromium does, into one string joined by spaces; this test's
            # paths hold no spaces, so splitting at them gives the arguments back.
            arguments = arguments[0].split(" ")
        if any(a.startswith("--type=") for a in arguments[1:]):
            continue  # a secondary process of a copy
        copies.append(Copy(pid, arguments, _environment(pid) or {}, rewritten))
    return copies


def parent(pid):
    """The parent's pid, None once the process is gone."""
    stat = _read(f"/proc/{pid}/stat")
    return int(stat.rsplit(b")", 1)[1].split()[1]) if stat else None


def alive(pid):
    return _state(pid) not in (None, "Z", "X")


def _parents():
    parents = {pid: parent(pid) for pid in _pids()}
    return {pid: ppid for pid, ppid in parents.items() if ppid is not None}


def descendants(of=None):
    """Every live process below the given one (this one by default)."""
    parents = _parents()
    found, frontier = [], [of or os.getpid()]
    while frontier:
        children = [pid for pid, parent in parents.items() if parent in frontier]
        found += children
        frontier = children
    return [pid for pid in found if alive(pid)]


def end_all(home, grace=3.0):
    """Ends every process of the test home (copies, their helpers, a stray agent) and reaps them."""
    _end(lambda: processes_of_home(home), grace)


def end_descendants(grace=3.0):
    """Ends everything this process started, and what it adopted as subreaper."""
    _end(descendants, grace)


def _end(which, grace):
    for sig in (signal.SIGTERM, signal.SIGKILL):
        pids = which()
        if not pids:
            break
        for pid in pids:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        end = time.monotonic() + grace
        while time.monotonic() < end and which():
            reap()
            time.sleep(0.05)
    reap()
