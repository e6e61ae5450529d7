#!/usr/bin/env python3
"""End-to-end: a copy of Claude Desktop that dies at once is told to the user.

    failed_start_e2e.py --agent <quillvesper> --claude-program <stand-in> --install <install-layout.sh>
                        --artifacts <dir>

Runs inside scripts/virtual-desktop.sh. A fresh home holds the stand-in laid out as the official
package and the profile "work", whose data directory tells the stand-in to write two lines to
standard error and exit with status 1 at once (as Chromium does when it is run as root without
--no-sandbox). With no agent, "--start work" must say so on standard error and fail, and so must
"--open-url" while "default" fails the same way. Then the agent runs, with dunst as the
notification server: the start-up picker is cancelled, and choosing work in the tray menu must
bring one alert that names work, the exit status and the last lines the program wrote; the menu
then still shows nothing running. "--start work" handed to the agent comes from another program,
so its failure is told in a notice, as a link's is, and no alert comes.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import agent_e2e  # noqa: E402
import agent_home  # noqa: E402
from agent_e2e import AGENT, LAST_ACTIVE  # noqa: E402
from desktop import Desktop, check, find_entry  # noqa: E402
from driver import run_steps  # noqa: E402

LAST_WORDS = ["[0104/013301.000000:FATAL:zygote_host_impl_linux.cc(127)] No usable sandbox!",
              "Running as root without --no-sandbox is not supported."]


class FailedStartScenario(agent_e2e.Scenario):
    def __init__(self, args):
        super().__init__(args)
        self.profiles = ["work"]

    def agent_environment(self):
        # A runtime folder of its own: no agent of another test answers the command.
        return agent_home.environment(Desktop.agent_environment(os.environ), self.home, self.runtime)

    def prepare_home(self):
        super().prepare_home()
        self.runtime = os.path.join(self.home, "run")
        os.makedirs(self.runtime, mode=0o700)
        os.makedirs(self.app_dir("work"))
        with open(os.path.join(self.app_dir("work"), "fail-at-start"), "w") as file:
            file.write("".join(line + "\n" for line in LAST_WORDS))

    def expected_explanation(self):
        # The program as the user's choice names it: the package's link.
        started = os.path.join(self.home, "opt", "usr", "bin", "claude-desktop")
        return (f"{started} ended right after it started: it exited with status 1.\n\n"
                "The last it wrote:\n" + "\n".join(LAST_WORDS))

    def run(self):
        os.makedirs(self.args.artifacts, exist_ok=True)
        self.prepare_home()
        run_steps([
            ("with no agent, --start work says on standard error that work did not start, and fails",
             self.start_without_agent, "--start without the agent did not tell the failed start"),
            ("with no agent, --open-url says on standard error that default did not start, and fails",
             self.link_without_agent, "--open-url without the agent did not tell the failed start"),
            ("dunst shows the notices", self.start_dunst, "dunst did not take the notification service"),
            ("nothing runs at start: the picker is cancelled",
             self.cancel_picker, "the start-up picker did not come or did not close"),
            ("choosing work in the menu starts a program that dies at once: an alert says so",
             self.failed_start_alert, "the failed start from the menu was not told in one alert"),
            ("the menu still says nothing runs",
             self.menu_after_failure, "the menu shows a copy running after the failed start"),
            ("--start work handed to the agent fails: a notice says so, and no alert comes",
             self.handed_start_notice, "the failed start asked for by another program was not told in a notice"),
        ])

    def start_without_agent(self):
        result = subprocess.run([self.args.agent, "--start", "work"], env=self.agent_environment(), cwd=self.home,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
        said = f"quillvesper: Claude Desktop didn't start for work: {self.expected_explanation()}\n"
        check(result.returncode != 0 and result.stderr.endswith(said),
              f"--start work ended with {result.returncode}, stderr {result.stderr!r}")
        check(self.copies() == {}, f"copies running: {self.copies()}")

    def cancel_picker(self):
        self.start_agent()
        self.desktop.alert(AGENT)
        self.desktop.key("Escape")
        self.desktop.wait_for("the picker to close", lambda: self.desktop.no_alert(AGENT), 5)

    def failed_start_alert(self):
        self.desktop.choose(self.open_menu(), "work")
        alert = self.desktop.alert(AGENT, timeout=15)
        self.desktop.screenshot("01-failed-start-alert.png")
        texts = [a.name for a in alert.descendants() if a.role == "label"]
        check("Claude Desktop didn't start for work" in texts, f"alert texts {texts}")
        informative = [t for t in texts if "ended right after it started" in t]
        check(len(informative) == 1, f"alert texts {texts}")
        expected = self.expected_explanation()
        check(informative[0] == expected, f"the alert says {informative[0]!r}, not {expected!r}")
        buttons = [a.name for a in alert.descendants() if a.role == "push button"]
        check(buttons == ["OK"], f"alert buttons {buttons}")
        self.desktop.key("Return")
        self.desktop.wait_for("the alert to close", lambda: self.desktop.no_alert(AGENT), 5)

    def link_without_agent(self):
        marker = os.path.join(self.app_dir("default"), "fail-at-start")
        os.makedirs(self.app_dir("default"), exist_ok=True)
        with open(marker, "w") as file:
            file.write("".join(line + "\n" for line in LAST_WORDS))
        try:
            result = subprocess.run([self.args.agent, "--open-url", "claude://claude.ai/new"],
                                    env=self.agent_environment(), cwd=self.home, stdin=subprocess.DEVNULL,
                                    capture_output=True, text=True, timeout=60)
        finally:
            os.remove(marker)
        said = f"quillvesper: Claude Desktop didn't start for default: {self.expected_explanation()}\n"
        check(result.returncode == 1 and result.stderr.endswith(said),
              f"--open-url ended with {result.returncode}, stderr {result.stderr!r}")
        check("could not be started" not in result.stderr, f"the failure was said twice: {result.stderr!r}")
        check(self.copies() == {}, f"copies running: {self.copies()}")

    def start_dunst(self):
        """dunst, with notices that never time out, each of the agent's recorded in a log as
        "<summary>|<body>" (the body's line breaks as they are)."""
        self.notices_dir = tempfile.mkdtemp(prefix="qv-notices.")
        self.notices = os.path.join(self.notices_dir, "shown.log")
        script = os.path.join(self.notices_dir, "record.sh")
        with open(script, "w") as file:
            file.write(f"#!/bin/sh\nprintf '%s|%s\\n' \"$2\" \"$3\" >> '{self.notices}'\n")
        os.chmod(script, 0o700)
        config = os.path.join(self.notices_dir, "dunstrc")
        with open(config, "w") as file:
            file.write(f"[global]\n    timeout = 0\n[record]\n    appname = quillvesper\n    script = {script}\n")
        self.dunst = subprocess.Popen(["dunst", "-config", config], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
        self.desktop.wait_for("dunst to own the notification service", lambda: subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.Notifications"],
            capture_output=True, text=True).stdout.strip().endswith("true"), 10)

    def shown_notices(self):
        try:
            with open(self.notices) as file:
                return file.read()
        except FileNotFoundError:
            return ""

    def handed_start_notice(self):
        result = subprocess.run([self.args.agent, "--start", "work"], env=self.agent_environment(), cwd=self.home,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
        check(result.returncode == 0, f"--start work ended with {result.returncode}, stderr {result.stderr!r}")
        expected = f"Claude Desktop didn't start for work|{self.expected_explanation()}\n"
        self.desktop.wait_for("the notice of the failed start", lambda: self.shown_notices() == expected, 20)
        check(self.desktop.no_alert(AGENT), "an alert came for the start another program asked for")
        check(self.copies() == {}, f"copies running: {self.copies()}")

    def finish(self):
        super().finish()
        if getattr(self, "dunst", None):
            self.dunst.terminate()
            self.dunst.wait(10)
        if getattr(self, "notices_dir", None):
            shutil.rmtree(self.notices_dir, ignore_errors=True)

    def menu_after_failure(self):
        menu = self.open_menu()
        self.desktop.screenshot("02-menu-after-the-failure.png")
        header = menu[0].title if menu else None
        check(header == "Claude not running", f"the menu's first line is {header!r}")
        # Chosen last, work is the last-active profile.
        check(not find_entry(menu, "work" + LAST_ACTIVE).checked, "work is shown running")
        check(self.copies() == {}, f"copies running: {self.copies()}")
        self.close_menu()


if __name__ == "__main__":
    sys.exit(agent_e2e.main(FailedStartScenario))
