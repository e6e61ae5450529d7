#!/usr/bin/env python3
"""End-to-end: the command line of the built agent, with the stand-in as Claude Desktop.

    cli_e2e.py --agent <quillvesper> --claude-program <stand-in> --install <install-layout.sh>
               --source <source tree> --artifacts <dir>

Runs inside scripts/virtual-desktop.sh. A fresh home holds the stand-in (laid out as the
official package), the profiles "work" and "personal", the installed desktop entry in a system
data folder of its own and a private runtime directory. The profile commands run first with no
agent (each done by the command itself), then with the agent running (each handed to it); a
second plain start hands over to the agent, which opens its Manage window and keeps its one
tray icon; the launcher's actions in the user's own entry follow the profiles and start one
through GLib's own desktop-entry launching. What happened is read from the process table, the
stand-in's records and the accessibility bus.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import agent_home  # noqa: E402
from desktop import Desktop, DesktopError, check, run_scenario  # noqa: E402
import driver  # noqa: E402
from driver import run_steps  # noqa: E402
import processes  # noqa: E402
import standin  # noqa: E402

from gi.repository import Gio  # noqa: E402

AGENT = "quillvesper"
ENTRY = "quillvesper.desktop"


class Scenario:
    def __init__(self, args):
        self.args = args
        self.home = tempfile.mkdtemp(prefix="qv-cli-home-")
        self.desktop = Desktop(artifacts=args.artifacts)
        self.claude = None
        self.agent = None
        self.agent_stderr = None
        self.root = os.path.join(self.home, ".quillvesper")
        self.runtime = os.path.join(self.home, "run")
        self.socket = os.path.join(self.runtime, "quillvesper", "links")
        self.own_entry = os.path.join(self.home, ".local", "share", "applications", ENTRY)
        self.profiles = ["work", "personal"]
        self.env = agent_home.environment(Desktop.agent_environment(os.environ), self.home, self.runtime)

    # -- set-up -----------------------------------------------------------------------------------

    def app_dir(self, name):
        return agent_home.app_dir(self.home, self.root, name)

    def write_profile(self, name):
        # The profiles' folder as the agent makes it: the user's alone.
        os.makedirs(self.root, mode=0o700, exist_ok=True)
        with open(os.path.join(self.root, name + ".json"), "w") as file:
            json.dump({"paths": {"code": f"data/{name}/code", "desktop": f"data/{name}/app"}}, file)

    def prepare_home(self):
        self.claude = standin.install_package(self.args.install, self.args.claude_program, self.home)
        for name in self.profiles:
            self.write_profile(name)
        os.makedirs(self.runtime, mode=0o700)
        installed = os.path.join(self.env["XDG_DATA_DIRS"], "applications")
        os.makedirs(installed)
        shutil.copy(os.path.join(self.args.source, "data", ENTRY), installed)

    # -- the command line -------------------------------------------------------------------------

    def command(self, *arguments, expect=0, env=None):
        result = subprocess.run([self.args.agent, *arguments], env=env or self.env, cwd=self.home,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True, timeout=60)
        check(result.returncode == expect,
              f"quillvesper {' '.join(arguments)} ended with {result.returncode}, not {expect}; "
              f"stdout {result.stdout!r}, stderr {result.stderr!r}")
        # A command that went right says nothing on standard error.
        check(expect != 0 or result.stderr == "",
              f"quillvesper {' '.join(arguments)} wrote {result.stderr!r} on standard error")
        return result

    def expect_listing(self, running, env=None):
        # The built-in profile first, then the files in the order the directory lists them, which
        # differs between file systems (ext4 and tmpfs list the same files in other orders).
        listed_files = [entry.removesuffix(".json") for entry in os.listdir(self.root) if entry.endswith(".json")]
        check(sorted(listed_files) == sorted(self.profiles),
              f"the profile files are {listed_files}, not {self.profiles}")
        expected = "".join(f"{name}\t{'running' if name in running else 'stopped'}\n"
                           for name in ["default"] + listed_files)
        listed = self.command("--list", env=env)
        check(listed.stdout == expected, f"--list printed {listed.stdout!r}, not {expected!r}")
        # Nothing is wrong, so nothing is said.
        check(listed.stderr == "", f"--list wrote {listed.stderr!r} on standard error")

    # -- reading back -----------------------------------------------------------------------------

    def copies(self):
        by_dir = {self.app_dir(n): n for n in ["default"] + self.profiles}
        return {("default" if c.user_data_dir is None else by_dir.get(c.user_data_dir, c.user_data_dir)): c.pid
                for c in processes.claude_copies(self.claude, self.home)}

    def wait_for_copies(self, names, what):
        agent_home.wait_for_copies(self.desktop, self.copies, names, what)

    def agents(self):
        """Running processes of the agent's program in this home."""
        program = os.path.realpath(self.args.agent)
        return [p for p in processes.processes_of_home(self.home) if _exe(p) == program]

    def manage_window_showing(self):
        for window in self.desktop.windows(AGENT):
            if window.showing and any(t.role == "table" and t.name == "Profiles" for t in window.descendants()):
                return True
        return False

    def entry_actions(self):
        """The launcher actions of the user's own entry: Name → action id."""
        try:
            info = Gio.DesktopAppInfo.new_from_filename(self.own_entry)
        except TypeError:
            return {}
        if info is None:
            return {}
        return {info.get_action_name(action): action for action in info.list_actions()}

    # -- the scenario -----------------------------------------------------------------------------

    def run(self):
        self.prepare_home()
        run_steps([
            ("--help, --version and an unknown option, with no display at all",
             self.without_display, "a command without a display did not answer as it should"),
            ("without an agent: each command is done by the command itself",
             self.commands_without_agent, "a profile command without the agent did not do its work itself"),
            ("two agents started at once, with work running: one stays, the other hands over to it",
             self.two_agents_at_once, "two agents at once did not leave one, with its tray icon and Manage window"),
            ("the agent writes the launcher's actions; a later start hands over too",
             self.later_start_hands_over, "a later start did not hand over to the running agent"),
            ("with the agent: each command is handed to it",
             self.commands_with_agent, "a profile command was not done by the running agent"),
            ("the launcher's actions follow a new profile and start it through GLib",
             self.launcher_actions_follow, "the launcher's actions did not follow the profiles"),
        ])

    def without_display(self):
        bare = {k: v for k, v in self.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        usage = self.command("--help", env=bare).stdout
        check(usage.startswith("usage: quillvesper") and "--start NAME" in usage, f"--help printed {usage!r}")
        with open(os.path.join(self.args.source, "VERSION")) as file:
            version = file.read().strip()
        line = self.command("--version", env=bare).stdout
        check(re.fullmatch(rf"quillvesper {re.escape(version)}( \([0-9a-f]+\))?\n", line), f"--version printed {line!r}")
        wrong = self.command("--bogus", expect=2, env=bare)
        check(wrong.stdout == "" and wrong.stderr == f'quillvesper: unknown option "--bogus"\n{usage}',
              f"--bogus: stdout {wrong.stdout!r}, stderr {wrong.stderr!r}")
        self.expect_listing(set(), env=bare)  # --list needs no display either
        self.expect_listing(set(), env={k: v for k, v in bare.items() if k != "XDG_RUNTIME_DIR"})
        self.expect_listing(set())
        for verb in ("--start", "--alongside", "--close"):
            unknown = self.command(verb, "nosuch", expect=1, env=bare)
            check(unknown.stderr == 'quillvesper: No profile named "nosuch".\n', f"{verb} nosuch: {unknown.stderr!r}")
        stopped = self.command("--close", "work", expect=1, env=bare)
        check(stopped.stderr == "quillvesper: No agent runs and there is no display to start Claude on.\n",
              f"--close work without a display: {stopped.stderr!r}")
        alone = self.command(expect=1, env=bare)
        check(alone.stderr.startswith("quillvesper: there is no display: neither DISPLAY nor WAYLAND_DISPLAY is set"),
              f"the agent without a display said {alone.stderr!r}")
        check(not self.agents(), "a command started an agent")

    def commands_without_agent(self):
        self.command("--start", "work")
        self.wait_for_copies({"work"}, "work to run")
        self.expect_listing({"work"})
        self.command("--alongside", "personal")
        self.wait_for_copies({"work", "personal"}, "personal to run beside work")
        self.command("--start", "default")
        self.wait_for_copies({"default"}, "the others to quit and default to start")
        self.command("--close", "default")
        self.wait_for_copies(set(), "default to quit")
        self.command("--close", "default")  # closing a stopped profile is no error
        unknown = self.command("--start", "nosuch", expect=1)
        check(unknown.stderr == 'quillvesper: No profile named "nosuch".\n', f"unknown profile: {unknown.stderr!r}")
        check(not self.agents(), "a command started an agent")

    def two_agents_at_once(self):
        self.command("--start", "work")
        self.wait_for_copies({"work"}, "work to run")
        self.agent_stderr = open(os.path.join(self.args.artifacts, "agent-stderr.txt"), "w")
        both = [subprocess.Popen([self.args.agent], env=self.env, cwd=self.home, stdin=subprocess.DEVNULL,
                                 stderr=self.agent_stderr) for _ in range(2)]
        ended = self.desktop.wait_for("one of the two to end", lambda: [p for p in both if p.poll() is not None])
        check(len(ended) == 1 and ended[0].returncode == 0, f"ended: {[(p.pid, p.returncode) for p in ended]}")
        self.agent = next(p for p in both if p is not ended[0])
        self.desktop.tray_icon_window(AGENT)
        self.desktop.wait_for("the remaining agent's Manage window", self.manage_window_showing)
        check(len(self.desktop.tray_icon_windows(AGENT)) == 1,
              f"tray icons: {self.desktop.tray_icon_windows(AGENT)}")
        # It has the keyboard: the window manager's close key closes it.
        self.desktop.key("alt+F4")
        self.desktop.wait_for("the Manage window to close", lambda: not self.manage_window_showing())
        self.desktop.wait_for("the agent's channel", lambda: os.path.exists(self.socket))
        self.desktop.wait_for("an action a profile in the user's entry", lambda: set(self.entry_actions()) == {
            "Start default", "Start work", "Start personal"})
        self.desktop.screenshot("tray.png")

    def later_start_hands_over(self):
        check(not self.manage_window_showing(), "the Manage window shows before it was asked for")
        self.command()
        self.desktop.wait_for("the running agent's Manage window", self.manage_window_showing)
        self.desktop.screenshot("manage-window.png")
        check(len(self.agents()) == 1, f"agents running: {self.agents()}")
        check(len(self.desktop.tray_icon_windows(AGENT)) == 1,
              f"tray icons: {self.desktop.tray_icon_windows(AGENT)}")
        check(self.agent.poll() is None, "the agent ended")

    def commands_with_agent(self):
        self.command("--start", "personal")
        self.wait_for_copies({"personal"}, "work to quit and personal to start")
        self.command("--alongside", "work")
        self.wait_for_copies({"work", "personal"}, "work to start beside personal")
        self.command("--close", "work")
        self.wait_for_copies({"personal"}, "work to quit")
        self.expect_listing({"personal"})
        unknown = self.command("--close", "nosuch", expect=1)
        check(unknown.stderr == 'quillvesper: No profile named "nosuch".\n', f"unknown profile: {unknown.stderr!r}")
        check(len(self.agents()) == 1, f"agents running: {self.agents()}")

    def launcher_actions_follow(self):
        self.write_profile("extra")
        self.profiles.append("extra")
        self.command("--close", "extra")  # any command reconciles
        actions = self.desktop.wait_for("the new profile's action", lambda: (lambda a: a if "Start extra" in a
                                                                             else None)(self.entry_actions()))
        check(subprocess.run(["desktop-file-validate", self.own_entry], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True).stdout == "", "the user's entry is not valid")
        context = Gio.AppLaunchContext()
        for name, value in self.env.items():
            context.setenv(name, value)
        Gio.DesktopAppInfo.new_from_filename(self.own_entry).launch_action(actions["Start extra"], context)
        self.wait_for_copies({"extra"}, "the action to switch to extra")

        os.remove(os.path.join(self.root, "extra.json"))
        self.profiles.remove("extra")
        self.command("--list")
        self.command("--close", "work")
        self.desktop.wait_for("the removed profile's action to go", lambda: set(self.entry_actions()) == {
            "Start default", "Start work", "Start personal"})
        check(self.agent.poll() is None, "the agent ended")

    def describe(self):
        print(f"copies: {self.copies()}; agents: {self.agents()}", flush=True)

    def finish(self):
        agent_home.tear_down(self.home, self.agent, self.agent_stderr, self.desktop)


def _exe(pid):
    try:
        return os.path.realpath(f"/proc/{pid}/exe")
    except OSError:
        return None


def main():
    args = driver.arguments("--agent", "--claude-program", "--install", "--source", "--artifacts")
    return run_scenario(Scenario(args), args.artifacts)


if __name__ == "__main__":
    sys.exit(main())
