#!/usr/bin/env python3
"""A short demo of the agent on a virtual desktop, with the stand-in as Claude Desktop.

    demo.py --agent <quillvesper> --claude-program <stand-in> --install <install-layout.sh>
            --home <dir> --screenshot <png>

Prepares a demo home (the stand-in laid out as Claude Desktop's official package under
~/opt and remembered as the user's choice, two profiles),
starts the agent there, answers its start-up picker with two profiles, opens the tray menu,
saves a screenshot of it, then quits the agent and ends the copies it started. Runs inside
scripts/virtual-desktop.sh.
"""

import argparse
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop  # noqa: E402
import processes  # noqa: E402
import standin  # noqa: E402

PROFILES = ("work", "personal")


def prepare_home(home, program, install):
    claude = standin.install_package(install, program, home)
    root = os.path.join(home, ".quillvesper")
    os.makedirs(root, exist_ok=True)
    for name in PROFILES:
        path = os.path.join(root, name + ".json")
        if not os.path.exists(path):
            with open(path, "w") as file:
                json.dump({"paths": {"code": f"data/{name}/code", "desktop": f"data/{name}/app"}}, file, indent=2)
    return claude


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--agent", required=True)
    parser.add_argument("--claude-program", required=True)
    parser.add_argument("--install", required=True)
    parser.add_argument("--home", required=True)
    parser.add_argument("--screenshot", required=True)
    args = parser.parse_args()
    home = os.path.abspath(args.home)
    screenshot = os.path.abspath(args.screenshot)
    claude = prepare_home(home, os.path.abspath(args.claude_program), os.path.abspath(args.install))

    processes.become_subreaper()
    desktop = Desktop(artifacts=os.path.dirname(screenshot))
    environment = Desktop.agent_environment(os.environ)
    environment["HOME"] = home
    environment["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
    environment.pop("CLAUDE_CONFIG_DIR", None)
    agent = subprocess.Popen([os.path.abspath(args.agent)], env=environment, cwd=home, stdin=subprocess.DEVNULL)
    try:
        if not processes.claude_copies(claude, home):
            print("demo: the start-up picker asks what to start; ticking work as well, then Start")
            alert = desktop.alert("quillvesper")
            box = next(a for a in alert.descendants() if a.role == "check box" and a.name == "work")
            if not box.checked:
                desktop.click(box)
            desktop.key("Return")
        desktop.wait_for("two copies", lambda: len(processes.claude_copies(claude, home)) >= 2, 10)
        print("demo: opening the tray menu")
        tray = desktop.tray_icon_window("quillvesper")
        menu = desktop.open_menu(tray)
        desktop.pump(0.5)
        desktop.screenshot(os.path.basename(screenshot))
        print("demo: the menu reads:")
        for entry in menu:
            print("  " + ("-" * 20 if entry.is_separator else
                          f"{'[x] ' if entry.checked else '    '}{entry.title}"
                          f"{'' if entry.enabled else '  (disabled)'}"
                          f"{'  ' + entry.key_binding if entry.key_binding else ''}"))
        desktop.choose(menu, "Quit quillvesper")
        agent.wait(timeout=10)
        print(f"demo: screenshot saved to {screenshot}")
        return 0
    finally:
        if agent.poll() is None:
            agent.terminate()
            agent.wait()
        processes.end_all(home)
        desktop.close()
        processes.end_descendants()


if __name__ == "__main__":
    sys.exit(main())
