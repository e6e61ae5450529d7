#!/usr/bin/env python3
"""A short demo of the agent on a virtual desktop, with the stand-in as Claude Desktop.

    demo.py --agent <quillvesper> --claude-program <stand-in> --install <install-layout.sh>
            --home <dir> --screenshot <png> [--menu-picture <png>]

Prepares a demo home (the stand-in laid out as Claude Desktop's official package under
~/opt and remembered as the user's choice, two profiles),
starts the agent there, answers its start-up picker with the two profiles work and personal,
opens the tray menu, saves a screenshot of the screen and, with --menu-picture, one of the menu
and the tray icon alone (the picture of the README), then quits the agent and ends the copies it
started. Runs inside scripts/virtual-desktop.sh.

Every wait says what it waits for and has a bound, held even by a call that blocks (the
agent or the accessibility bus not answering on a loaded machine): the demo then says what it
gave up on and exits with status 1.
"""

import argparse
import contextlib
import json
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop as desktop_module  # noqa: E402
from desktop import Desktop  # noqa: E402
import processes  # noqa: E402
import standin  # noqa: E402

PROFILES = ("work", "personal")
# Generous bounds, for a heavily loaded machine, held as written (the watchdog holds them too).
START_SECONDS = 60
STEP_SECONDS = 30
desktop_module.WAIT_SCALE = 1.0


class Watchdog:
    """Ends the demo, saying why, when a wait outlasts its bound by a few seconds: the waits'
    own timeouts are checked only between calls, and one call may block for long."""

    GRACE = 5

    def __init__(self):
        self._what = None
        self._seconds = 0
        self._until = None
        self._lock = threading.Lock()
        threading.Thread(target=self._watch, daemon=True).start()

    @contextlib.contextmanager
    def waiting(self, what, seconds):
        print(f"demo: waiting up to {seconds} s for {what}", flush=True)
        with self._lock:
            self._what, self._seconds, self._until = what, seconds, time.monotonic() + seconds + self.GRACE
        try:
            yield
        except Exception as error:
            raise RuntimeError(f"{error}, waiting for {what}") from error
        finally:
            with self._lock:
                self._what = self._until = None

    def _watch(self):
        while True:
            time.sleep(0.5)
            with self._lock:
                if self._until is not None and time.monotonic() > self._until:
                    print(f"demo: FAILED: gave up after {self._seconds} s waiting for {self._what}",
                          file=sys.stderr, flush=True)
                    # The virtual desktop ends whatever is left.
                    os._exit(1)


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


def crop_menu(screenshot, menu, tray, picture, margin=12):
    """The part of the screenshot that holds the open menu and the tray icon it belongs to."""
    boxes = [desktop_module.window_geometry(tray)]
    for entry in menu:
        extents = entry.accessible.node.queryComponent().getExtents(desktop_module.pyatspi.DESKTOP_COORDS)
        if extents.width > 0 and extents.height > 0:
            boxes.append((extents.x, extents.y, extents.width, extents.height))
    screen_width, screen_height = desktop_module.window_geometry("root")[2:]
    left = max(0, min(x for x, _, _, _ in boxes) - margin)
    top = max(0, min(y for _, y, _, _ in boxes) - margin)
    right = min(screen_width, max(x + w for x, _, w, _ in boxes) + margin)
    bottom = min(screen_height, max(y + h for _, y, _, h in boxes) + margin)
    subprocess.run(["convert", screenshot, "-crop", f"{right - left}x{bottom - top}+{left}+{top}", "+repage",
                    picture], check=True)
    print(f"demo: the menu alone saved to {picture}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--agent", required=True)
    parser.add_argument("--claude-program", required=True)
    parser.add_argument("--install", required=True)
    parser.add_argument("--home", required=True)
    parser.add_argument("--screenshot", required=True)
    parser.add_argument("--menu-picture")
    args = parser.parse_args()
    home = os.path.abspath(args.home)
    screenshot = os.path.abspath(args.screenshot)
    claude = prepare_home(home, os.path.abspath(args.claude_program), os.path.abspath(args.install))

    processes.become_subreaper()
    watchdog = Watchdog()
    with watchdog.waiting("the accessibility bus", STEP_SECONDS):
        desktop = Desktop(artifacts=os.path.dirname(screenshot))
    environment = Desktop.agent_environment(os.environ)
    environment["HOME"] = home
    environment["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
    environment.pop("CLAUDE_CONFIG_DIR", None)
    agent = subprocess.Popen([os.path.abspath(args.agent)], env=environment, cwd=home, stdin=subprocess.DEVNULL)
    try:
        if not processes.claude_copies(claude, home):
            with watchdog.waiting("the agent's start-up picker", START_SECONDS):
                alert = desktop.alert("quillvesper", START_SECONDS)
            print("demo: the start-up picker asks what to start; ticking work and personal, then Start")
            for box in (a for a in alert.descendants() if a.role == "check box"):
                if box.checked != (box.name in PROFILES):
                    desktop.click(box)
            desktop.key("Return")
        with watchdog.waiting("two copies of Claude to run", STEP_SECONDS):
            desktop.wait_for("two copies", lambda: len(processes.claude_copies(claude, home)) >= 2, STEP_SECONDS)
        with watchdog.waiting("the agent's icon in the tray", STEP_SECONDS):
            tray = desktop.tray_icon_window("quillvesper", STEP_SECONDS)
        print("demo: opening the tray menu")
        with watchdog.waiting("the tray menu", STEP_SECONDS):
            menu = desktop.open_menu(tray, timeout=STEP_SECONDS)
            desktop.pump(0.5)
            desktop.screenshot(os.path.basename(screenshot))
            if args.menu_picture:
                crop_menu(screenshot, menu, tray, os.path.abspath(args.menu_picture))
            print("demo: the menu reads:")
            for entry in menu:
                print("  " + ("-" * 20 if entry.is_separator else
                              f"{'[x] ' if entry.checked else '    '}{entry.title}"
                              f"{'' if entry.enabled else '  (disabled)'}"
                              f"{'  ' + entry.key_binding if entry.key_binding else ''}"))
        with watchdog.waiting("the agent to quit from its menu", STEP_SECONDS):
            desktop.choose(menu, "Quit quillvesper")
            agent.wait(timeout=STEP_SECONDS)
        print(f"demo: screenshot saved to {screenshot}")
        return 0
    except Exception as error:  # a wait that timed out, a menu without the item, ...
        print(f"demo: FAILED: {error}", file=sys.stderr, flush=True)
        return 1
    finally:
        if agent.poll() is None:
            processes.stop(agent)
        processes.end_all(home)
        desktop.close()
        processes.end_descendants()


if __name__ == "__main__":
    sys.exit(main())
