#!/usr/bin/env python3
"""End-to-end: a copy of Claude Desktop that dies at once is told to the user.

    failed_start_e2e.py --agent <quillvesper> --claude-program <stand-in> --install <install-layout.sh>
                        --artifacts <dir>

Runs inside scripts/virtual-desktop.sh. A fresh home holds the stand-in laid out as the official
package and the profile "work", whose data directory tells the stand-in to write two lines to
standard error and exit with status 1 at once (as Chromium does when it is run as root without
--no-sandbox). The start-up picker is cancelled; choosing work in the tray menu must bring one
alert that names work, the exit status and the last lines the program wrote, and the menu then
still shows nothing running.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import agent_e2e  # noqa: E402
from agent_e2e import AGENT, LAST_ACTIVE  # noqa: E402
from desktop import check, find_entry, step  # noqa: E402

LAST_WORDS = ["[0104/013301.000000:FATAL:zygote_host_impl_linux.cc(127)] No usable sandbox!",
              "Running as root without --no-sandbox is not supported."]


class FailedStartScenario(agent_e2e.Scenario):
    def __init__(self, args):
        super().__init__(args)
        self.profiles = ["work"]

    def prepare_home(self):
        super().prepare_home()
        os.makedirs(self.app_dir("work"))
        with open(os.path.join(self.app_dir("work"), "fail-at-start"), "w") as file:
            file.write("".join(line + "\n" for line in LAST_WORDS))

    def run(self):
        os.makedirs(self.args.artifacts, exist_ok=True)
        self.prepare_home()
        self.start_agent()

        step("nothing runs at start: the picker is cancelled")
        self.desktop.alert(AGENT)
        self.desktop.key("Escape")
        self.desktop.wait_for("the picker to close", lambda: self.desktop.no_alert(AGENT), 5)

        step("choosing work in the menu starts a program that dies at once: an alert says so")
        self.desktop.choose(self.open_menu(), "work")
        alert = self.desktop.alert(AGENT, timeout=15)
        self.desktop.screenshot("01-failed-start-alert.png")
        texts = [a.name for a in alert.descendants() if a.role == "label"]
        check("Claude Desktop didn't start for work" in texts, f"alert texts {texts}")
        informative = [t for t in texts if "ended right after it started" in t]
        check(len(informative) == 1, f"alert texts {texts}")
        # The program as the user's choice names it: the package's link.
        started = os.path.join(self.home, "opt", "usr", "bin", "claude-desktop")
        expected = (f"{started} ended right after it started: it exited with status 1.\n\n"
                    "The last it wrote:\n" + "\n".join(LAST_WORDS))
        check(informative[0] == expected, f"the alert says {informative[0]!r}, not {expected!r}")
        buttons = [a.name for a in alert.descendants() if a.role == "push button"]
        check(buttons == ["OK"], f"alert buttons {buttons}")
        self.desktop.key("Return")
        self.desktop.wait_for("the alert to close", lambda: self.desktop.no_alert(AGENT), 5)

        step("the menu still says nothing runs")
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
