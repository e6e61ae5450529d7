#!/usr/bin/env python3
"""End-to-end: claude: links through the desktop's own handler lookup (xdg-open) to the built
agent's `--open-url`, with the stand-in as Claude Desktop.

    links_e2e.py --agent <quillvesper> --claude-program <stand-in> --install <install-layout.sh>
                 --source <source tree> --artifacts <dir>

Runs inside scripts/virtual-desktop.sh. A fresh home holds the stand-in (laid out as the
official package and chosen as Claude Desktop), a
profile "work", the links entry registered as the handler of x-scheme-handler/claude, and a
private runtime directory. What happened is read from the record each copy writes (its
arguments and every link it was handed) and from the process table.
"""

import argparse
import json
import os
import resource
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import agent_home  # noqa: E402
import processes  # noqa: E402
import standin  # noqa: E402

SIGN_IN = "claude://login/x?code=1"
ENTRY = "quillvesper-links.desktop"
# A typical desktop's soft limit on open files, under which the agent runs here, and a
# number of idle connections that once used up nearly all of it.
FILE_LIMIT = 1024
IDLE_CONNECTIONS = 1010


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def step(text):
    print(f"-- {text}", flush=True)


def wait_for(what, probe, timeout=10.0):
    """Calls probe until it returns something true, and returns that; fails naming what it
    waited for and what it last saw."""
    end = time.monotonic() + timeout
    seen = None
    while True:
        try:
            value = probe()
            if value:
                return value
            seen = value
        except Exception as error:  # a record being replaced, a process gone meanwhile
            seen = error
        if time.monotonic() >= end:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}; last saw {seen!r}")
        processes.reap()
        time.sleep(0.05)


def closed_by_peer(connections):
    """Whether the other end has closed every one of the connections (each reads as ended)."""
    poller = select.poll()
    for connection in connections:
        poller.register(connection, select.POLLIN)
    ended = {fd for fd, events in poller.poll(0) if events & (select.POLLIN | select.POLLHUP)}
    return all(connection.fileno() in ended for connection in connections)


class Scenario:
    def __init__(self, args):
        self.args = args
        self.home = tempfile.mkdtemp(prefix="qv-links-home-")
        self.claude = None  # the program of the installed stand-in
        self.root = os.path.join(self.home, ".quillvesper")
        self.runtime = os.path.join(self.home, "run")
        self.socket = os.path.join(self.runtime, "quillvesper", "links")
        self.canary = os.path.join(self.home, "pwned")
        self.agent = None
        self.agent_stderr = None
        self.env = agent_home.environment(os.environ, self.home, self.runtime, also_drop=("BROWSER",))

    # -- set-up -----------------------------------------------------------------------------------

    def app_dir(self, name):
        return agent_home.app_dir(self.home, self.root, name)

    def code_dir(self, name):
        return os.path.join(self.root, "data", name, "code")

    def prepare_home(self):
        self.claude = standin.install_package(self.args.install, self.args.claude_program, self.home)
        os.makedirs(self.root)
        with open(os.path.join(self.root, "work.json"), "w") as file:
            json.dump({"paths": {"code": "data/work/code", "desktop": "data/work/app"}}, file)
        os.makedirs(self.runtime, mode=0o700)
        applications = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        os.makedirs(applications)
        with open(os.path.join(self.args.source, "data", ENTRY)) as file:
            entry = file.read()
        # The entry as installed, pointing at the agent under test.
        entry = entry.replace("Exec=quillvesper ", f"Exec={self.args.agent} ")
        with open(os.path.join(applications, ENTRY), "w") as file:
            file.write(entry)
        os.makedirs(self.env["XDG_CONFIG_HOME"], exist_ok=True)
        self.run(["xdg-mime", "default", ENTRY, "x-scheme-handler/claude"])
        handler = self.run(["xdg-mime", "query", "default", "x-scheme-handler/claude"]).stdout.strip()
        check(handler == ENTRY, f"the registered handler of claude: links is {handler!r}")

    def run(self, command, expect=0):
        result = subprocess.run(command, env=self.env, cwd=self.home, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=30)
        if expect is not None:
            check(result.returncode == expect,
                  f"{command[:2]} ended with {result.returncode}, not {expect}: {result.stderr.strip()}")
        return result

    def open_link(self, link):
        """As a browser hands a link back: through the desktop's handler lookup."""
        return self.run(["xdg-open", link])

    def start_copy(self, name):
        arguments = [self.claude]
        env = dict(self.env)
        if name != "default":
            arguments.append(f"--user-data-dir={self.app_dir(name)}")
            env["CLAUDE_CONFIG_DIR"] = self.code_dir(name)
        subprocess.Popen(arguments, env=env, cwd=self.home, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self.wait_for_window(name)

    def start_agent(self):
        self.agent_stderr = open(os.path.join(self.args.artifacts, "agent-stderr.txt"), "w")
        # prlimit executes the agent in its own place, so the pid is the agent's.
        self.agent = subprocess.Popen(["prlimit", f"--nofile={FILE_LIMIT}", self.args.agent], env=self.env,
                                      cwd=self.home, stdin=subprocess.DEVNULL, stderr=self.agent_stderr)
        wait_for("the agent's link socket", lambda: os.path.exists(self.socket))

    def agent_said(self, text):
        with open(os.path.join(self.args.artifacts, "agent-stderr.txt")) as file:
            return text in file.read()

    def wait_for_links(self, name, links, what):
        return wait_for(what, lambda: (lambda r: r if r["links"] == links else None)(self.record(name)))

    def idle_connections(self, count):
        """Connections to the agent's socket that never send anything."""
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, count + 256)), hard))
        connections = []
        for _ in range(count):
            connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            # Blocking, as a Unix socket's connect waits only so, while the agent's queue is full;
            # a bounded wait.
            connection.setsockopt(socket.SOL_SOCKET, socket.SO_SNDTIMEO, struct.pack("ll", 10, 0))
            connection.connect(self.socket)
            connections.append(connection)
        return connections

    # -- reading back -----------------------------------------------------------------------------

    def record(self, name):
        with open(os.path.join(self.app_dir(name), "standin.json")) as file:
            return json.load(file)

    def wait_for_window(self, name):
        return wait_for(f"{name}'s window", lambda: (lambda r: r if r["window"] else None)(self.record(name)))

    def copies(self):
        """The running main processes, by profile."""
        by_dir = {self.app_dir("work"): "work"}
        return {("default" if c.user_data_dir is None else by_dir.get(c.user_data_dir, c.user_data_dir)): c.pid
                for c in processes.claude_copies(self.claude, self.home)}

    def wait_for_only(self, expected, what):
        return wait_for(what, lambda: self.copies() == expected)

    def activate(self, record):
        window = record["window"]
        subprocess.run(["xdotool", "windowactivate", str(window)], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

        def active():
            out = subprocess.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"], stdout=subprocess.PIPE, text=True).stdout
            return int(out.rsplit(" ", 1)[-1], 16) == window
        wait_for(f"window {window:#x} to become the active one", active)

    # -- the scenario -----------------------------------------------------------------------------

    def run_scenario(self):
        self.prepare_home()

        step("no agent, nothing running: the link starts default with it")
        self.open_link(SIGN_IN)
        default = self.wait_for_window("default")
        check(default["arguments"] == [SIGN_IN], f"default was started with {default['arguments']}")
        check(default["links"] == [SIGN_IN], f"default's links: {default['links']}")
        check(default["claudeConfigDir"] is None, f"default's record: {default}")
        self.wait_for_only({"default": default["pid"]}, "default alone to run")

        step("the agent stopped: --open-url gives up on it and hands the link on itself, and the agent, "
             "continued, drops it")
        self.start_agent()
        late = "claude://login/x?code=late"
        self.agent.send_signal(signal.SIGSTOP)
        try:
            self.run([self.args.agent, "--open-url", late])
        finally:
            self.agent.send_signal(signal.SIGCONT)
        self.wait_for_links("default", [SIGN_IN, late], "default to be handed the link by --open-url")
        wait_for("the agent to drop the link whose sender gave up",
                 lambda: self.agent_said("a claude: link was dropped"))
        after = "claude://login/x?code=after"
        self.run([self.args.agent, "--open-url", after])
        self.wait_for_links("default", [SIGN_IN, late, after], "default to be handed the next link by the agent")
        self.wait_for_only({"default": default["pid"]}, "the processes that handed the links over to end")
        check(self.record("default")["links"] == [SIGN_IN, late, after],
              f"default's links: {self.record('default')['links']}")

        step("default and work run, the agent runs, work's window is active last")
        work = self.start_copy("work")
        self.activate(default)
        self.activate(work)
        running = {"default": default["pid"], "work": work["pid"]}
        self.wait_for_only(running, "default and work to run")

        step("xdg-open hands the sign-in link to work's copy alone")
        second = "claude://login/x?code=2"
        self.open_link(second)
        work = wait_for("work's copy to be handed the link",
                        lambda: (lambda r: r if r["links"] == [second] else None)(self.record("work")))
        check(work["handedOver"] == [[f"--user-data-dir={self.app_dir('work')}", second,
                                      agent_home.class_argument("work")]],
              f"work was handed {work['handedOver']}")
        self.wait_for_only(running, "the process that handed the link over to end, and no new copy")
        check(self.record("default")["links"] == [SIGN_IN, late, after],
              f"default's links: {self.record('default')['links']}")

        step(f"{IDLE_CONNECTIONS} idle connections under a limit of {FILE_LIMIT} files leave the channel working "
             "and the agent able to read the process table")
        idle = self.idle_connections(IDLE_CONNECTIONS)
        wait_for("the agent to close every idle connection", lambda: closed_by_peer(idle), timeout=30)
        check(self.agent.poll() is None, "the agent ended")
        flooded = "claude://login/x?code=3"
        self.open_link(flooded)
        self.wait_for_links("work", [second, flooded], "work's copy (the one active last) to be handed the link")
        self.wait_for_only(running, "the process that handed the link over to end")
        for connection in idle:
            connection.close()
        work_links = [second, flooded]

        step("a link full of shell metacharacters arrives byte for byte and starts no shell")
        risky = f"claude://x/$(touch${{IFS}}{self.canary});`touch%20{self.canary}`|&'\"*?~#!<>"
        self.open_link(risky)
        wait_for("work's copy to be handed the risky link",
                 lambda: self.record("work")["links"] == [*work_links, risky])
        self.wait_for_only(running, "the process that handed the risky link over to end")
        check(not os.path.exists(self.canary), "a shell ran the link")

        step("links that are not handed on are refused with a reason and exit status 2")
        for link, reason in [("https://claude.ai/login", "Only claude: links are accepted."),
                             ("claude://x y", "The claude: link contains a space or a control character."),
                             ("claude://x\ny", "The claude: link contains a space or a control character."),
                             ("claude://" + "a" * 65536, "The claude: link is longer than 16384 bytes.")]:
            result = self.run([self.args.agent, "--open-url", link], expect=2)
            check(result.stderr.strip() == f"quillvesper: {reason}", f"refusal of {link[:30]!r}: {result.stderr!r}")
        self.wait_for_only(running, "nothing new to run after the refused links")
        check(self.record("work")["links"] == [*work_links, risky], f"work's links: {self.record('work')['links']}")
        check(self.record("default")["links"] == [SIGN_IN, late, after],
              f"default's links: {self.record('default')['links']}")
        check(self.agent.poll() is None, "the agent ended")

    def finish(self):
        processes.stop(self.agent)
        if self.agent_stderr:
            self.agent_stderr.close()
        processes.end_all(self.home)
        processes.end_descendants()
        shutil.rmtree(self.home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    for name in ("--agent", "--claude-program", "--install", "--source", "--artifacts"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    args.agent, args.claude_program = os.path.abspath(args.agent), os.path.abspath(args.claude_program)
    shutil.rmtree(args.artifacts, ignore_errors=True)
    os.makedirs(args.artifacts)

    processes.become_subreaper()
    scenario = Scenario(args)
    started = time.monotonic()
    try:
        scenario.run_scenario()
    except Exception:
        traceback.print_exc()
        print(f"copies: {scenario.copies()}", flush=True)
        # A chooser left open says the agent did not know which copy asked.
        print(subprocess.run(["xwininfo", "-root", "-tree"], stdout=subprocess.PIPE, text=True).stdout, flush=True)
        print(f"FAILED after {time.monotonic() - started:.1f} s; the agent's standard error in {args.artifacts}",
              flush=True)
        return 1
    finally:
        scenario.finish()
    print(f"PASSED in {time.monotonic() - started:.1f} s", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
