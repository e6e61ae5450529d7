#!/usr/bin/env python3
"""End-to-end: tags on windows that draw their own frame, as Chromium's do, with the built agent.

    own_frame_e2e.py --agent <quillvesper> --artifacts <dir>
                     (--claude-program <stand-in> --install <install-layout.sh> | --chromium <program>)

With the stand-in, each copy runs in its "own-frame" mode: a shadow margin said in
_GTK_FRAME_EXTENTS, its own title bar and buttons, no decorations asked of the window manager.
With --chromium, Debian's Chromium is chosen as Claude Desktop and its windows are what they are
on the running window manager. Two profiles' copies are started by hand before the agent (it
tags copies it did not start), side by side. Checked from the X server: each tag lies on what
is seen of its window (the window less its own margin), clear of the window's title-bar
buttons (the stand-in says where it drew them); a neighbour's shadow over a tag does not hide
it, while what is seen of the neighbour does; a changed margin moves the tag. Screenshots of
each step are left in the artifacts directory.

Runs inside scripts/virtual-desktop.sh (DISPLAY and a session bus set), on icewm or, with
QV_VIRTUAL_DESKTOP_WM=kwin, on KWin through XWayland.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import agent_home  # noqa: E402
from desktop import Desktop, DesktopError, check, run, run_scenario, step, window_geometry  # noqa: E402
import processes  # noqa: E402
import standin  # noqa: E402

PROFILES = ["work", "personal"]
# Chromium's flags for a test: no sandbox (the tests may run as root), no first-run page, no
# network, no background work.
CHROMIUM_FLAGS = ["--no-sandbox", "--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", "--password-store=basic",
                  "--window-size=640,480"]


def cardinals(window, name):
    """A window's 32-bit property as numbers ("root" for the root window); empty when not set."""
    where = ["-root"] if window == "root" else ["-id", window]
    text = run("xprop", *where, "-notype", name, check=False)
    values = text.partition("#")[2] if "#" in text else text.partition("=")[2]
    try:
        return [int(v.strip(), 0) for v in values.split(",") if v.strip()]
    except ValueError:  # "not found."
        return []


def intersects(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


def inside(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return bx <= ax and by <= ay and ax + aw <= bx + bw and ay + ah <= by + bh


class Scenario:
    def __init__(self, args):
        self.args = args
        self.home = tempfile.mkdtemp(prefix="qv-e2e-own-frame-")
        self.root = os.path.join(self.home, ".quillvesper")
        self.desktop = Desktop(artifacts=args.artifacts)
        self.agent = None
        self.agent_stderr = None
        self.copies = {}  # profile name -> Popen
        self.program = None
        if os.environ.get("QV_COMPOSITOR") == "kwin":
            # XWayland's root shows nothing of what KWin draws: the compositor takes the picture.
            from compositor_e2e import CompositorScenario
            self.desktop.screenshot = lambda name, **_: CompositorScenario.kwin_screenshot(
                os.path.join(args.artifacts, name))

    # -- set-up -----------------------------------------------------------------------------------

    def environment(self):
        runtime = os.path.join(self.home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        return agent_home.environment(Desktop.agent_environment(os.environ), self.home, runtime)

    def app_dir(self, name):
        return agent_home.app_dir(self.home, self.root, name)

    def prepare_home(self):
        if self.args.chromium:
            self.program = os.path.realpath(self.args.chromium)
            defaults = os.path.join(self.home, ".config", "quillvesper", "defaults.json")
            os.makedirs(os.path.dirname(defaults), exist_ok=True)
            with open(defaults, "w") as file:
                json.dump({"ClaudeAppPath": {"type": "text", "value": self.program},
                           "AutomaticUpdateCheckEnabled": {"type": "bool", "value": False}}, file)
        else:
            self.program = standin.install_package(self.args.install, self.args.claude_program, self.home)
        os.makedirs(self.root, exist_ok=True)
        for name in PROFILES:
            with open(os.path.join(self.root, name + ".json"), "w") as file:
                json.dump({"paths": {"code": f"data/{name}/code", "desktop": f"data/{name}/app"}}, file)
            os.makedirs(self.app_dir(name), exist_ok=True)
            if not self.args.chromium:
                open(os.path.join(self.app_dir(name), "own-frame"), "w").close()

    def start_copy(self, name):
        command = [self.program, f"--user-data-dir={self.app_dir(name)}"]
        if os.environ.get("XDG_SESSION_TYPE") == "wayland":
            command.append("--ozone-platform=x11")  # through XWayland, as the agent starts its copies
        if self.args.chromium:
            command += CHROMIUM_FLAGS + ["about:blank"]
        self.copies[name] = subprocess.Popen(command, env=self.environment(), cwd=self.home,
                                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                             stderr=subprocess.DEVNULL)

    def start_agent(self):
        self.agent_stderr = open(os.path.join(self.args.artifacts, "agent-stderr.txt"), "w")
        self.agent = subprocess.Popen([self.args.agent], env=self.environment(), cwd=self.home,
                                      stdin=subprocess.DEVNULL, stderr=self.agent_stderr)

    # -- reading back -----------------------------------------------------------------------------

    def window_of(self, name):
        """The copy's shown main window, once it has one that draws its own frame. Both programs
        are started as themselves, so the process started is the copy's main process."""
        pid = self.copies[name].pid
        for window in cardinals("root", "_NET_CLIENT_LIST"):
            window = hex(window)
            if cardinals(window, "_NET_WM_PID") == [pid] and len(cardinals(window, "_GTK_FRAME_EXTENTS")) == 4 \
                    and "IsViewable" in run("xwininfo", "-id", window, check=False):
                return window
        return None

    def seen(self, window):
        """What is seen of the window: its geometry less its own margin."""
        x, y, w, h = window_geometry(window)
        left, right, top, bottom = cardinals(window, "_GTK_FRAME_EXTENTS")
        return (x + left, y + top, w - left - right, h - top - bottom)

    def buttons(self, name, window):
        """The stand-in's title-bar buttons, in root coordinates; none known for Chromium."""
        if self.args.chromium:
            return []
        with open(os.path.join(self.app_dir(name), "standin.json")) as file:
            record = json.load(file)
        x, y, _, _ = window_geometry(window)
        return [(x + bx, y + by, bw, bh) for bx, by, bw, bh in record["captionButtons"]]

    def tags(self):
        """The agent's shown tag windows by the window each is laid over."""
        children = run("xwininfo", "-root", "-children", check=False)
        found = {}
        for child in re.findall(r"^\s+(0x[0-9a-f]+)", children, re.M):
            window = hex(int(child, 16))
            if cardinals(window, "_NET_WM_PID") != [self.agent.pid]:
                continue
            owner = cardinals(window, "WM_TRANSIENT_FOR")
            if owner and "IsViewable" in run("xwininfo", "-id", window, check=False):
                found[hex(owner[0])] = window_geometry(window)
        return found

    def tag_on(self, window, what, where=None):
        """The tag on the window once it is shown (where it passes the check given)."""
        def probe():
            tag = self.tags().get(window)
            return (tag,) if tag and (where is None or where(tag)) else None
        try:
            return self.desktop.wait_for(what, probe, 20)[0]
        except DesktopError as error:
            raise DesktopError(f"{error}; tags {self.tags()}, window {window_geometry(window)}, "
                               f"seen {self.seen(window)}") from None

    def no_tag_on(self, window, what):
        self.desktop.wait_for(what, lambda: window not in self.tags(), 10)

    @staticmethod
    def bring_to_front(window):
        """Raised and activated as a click on it would; a manager may refuse one of the two."""
        run("xdotool", "windowraise", window)
        run("xdotool", "windowactivate", window, check=False)

    @staticmethod
    def in_front(window, other):
        stacking = cardinals("root", "_NET_CLIENT_LIST_STACKING")
        return int(window, 16) in stacking and stacking.index(int(window, 16)) > stacking.index(int(other, 16))

    def move(self, window, x, y):
        run("xdotool", "windowmove", window, str(x), str(y))
        self.desktop.wait_for(f"{window} at ({x}, {y})", lambda: window_geometry(window)[:2] == (x, y), 10)

    @staticmethod
    def offset(tag, seen):
        """Where the tag lies from the top-right corner of what is seen."""
        return (seen[0] + seen[2] - tag[0], tag[1] - seen[1])

    def check_clear(self, name, window, tag):
        seen = self.seen(window)
        check(inside(tag, seen), f"{name}'s tag {tag} is not on what is seen of its window, {seen}")
        for button in self.buttons(name, window):
            check(not intersects(tag, button), f"{name}'s tag {tag} covers its button {button}")
        sx, sy, sw, _ = seen
        tx, ty, tw, _ = tag
        # Still at the top right: in the title bar's height, in the right half.
        check(ty - sy < 40 and tx > sx + sw / 2, f"{name}'s tag {tag} left the top right of {seen}")

    # -- the scenario -----------------------------------------------------------------------------

    def run(self):
        kind = "Chromium" if self.args.chromium else "the stand-in"
        self.prepare_home()
        step(f"two copies of {kind} drawing their own frames, side by side, then the agent")
        for name in PROFILES:
            self.start_copy(name)
        windows = {}
        for name in PROFILES:
            windows[name] = self.desktop.wait_for(f"{name}'s window drawing its own frame",
                                                  lambda n=name: self.window_of(n), 60)
        # Side by side on the 1280-wide screen, their shadows touching.
        width = window_geometry(windows["work"])[2]
        self.beside = (min(width, 1280 - width), 60)
        self.move(windows["work"], 0, 60)
        self.move(windows["personal"], *self.beside)
        self.start_agent()

        step("each tag lies on what is seen of its window, clear of its title-bar buttons")
        tags = {}
        for name in PROFILES:
            tags[name] = self.tag_on(windows[name], f"{name}'s tag")
            self.check_clear(name, windows[name], tags[name])
        self.desktop.screenshot("01-own-frame-tags.png")

        step("a neighbour's shadow over a tag leaves it shown; what is seen of the neighbour hides it")
        work, personal = windows["work"], windows["personal"]
        left, _, top, _ = cardinals(personal, "_GTK_FRAME_EXTENTS")
        tx, ty, tw, th = tags["work"]
        if left < 2:
            print(f"  (no shadow at the left of {kind}'s window: the first half is not tried)", flush=True)
        else:
            # The neighbour's seen part starts 1 px right of the tag; its shadow reaches over it.
            self.move(personal, tx + tw + 1 - left, ty - top - 10)
            self.bring_to_front(personal)
            self.desktop.wait_for("the neighbour in front", lambda: self.in_front(personal, work), 10)
            check(intersects(window_geometry(personal), tags["work"]), "the shadow does not reach the tag")
            self.tag_on(work, "work's tag under the neighbour's shadow")
            self.desktop.screenshot("02-under-a-shadow.png")
        self.move(personal, tx + tw - 20 - left, ty - top - 10)
        self.bring_to_front(personal)
        self.no_tag_on(work, "work's tag hidden by what is seen of its neighbour")
        self.desktop.screenshot("03-covered.png")
        self.move(personal, *self.beside)
        self.tag_on(work, "work's tag back once the neighbour moved away")

        if not self.args.chromium:
            step("a changed margin moves the tag with what is seen of the window")
            before = self.tag_on(work, "work's tag")
            offset = self.offset(before, self.seen(work))
            run("xprop", "-id", work, "-f", "_GTK_FRAME_EXTENTS", "32c", "-set", "_GTK_FRAME_EXTENTS", "40, 40, 30, 40")
            # A manager that knows the property (KWin) keeps what is seen where it was and grows the
            # window around it; one that does not (icewm) keeps the window: what is seen shrinks.
            moved = self.tag_on(work, "work's tag at its place on what is seen after the margin grew",
                                lambda t: cardinals(work, "_GTK_FRAME_EXTENTS") == [40, 40, 30, 40]
                                and self.offset(t, self.seen(work)) == offset)
            check(inside(moved, self.seen(work)), f"work's tag {moved} is not on {self.seen(work)}")
            self.desktop.screenshot("04-margin-changed.png")

    def describe(self):
        print(f"tags: {self.tags() if self.agent else None}", flush=True)

    def finish(self):
        for copy in self.copies.values():
            processes.stop(copy)
        agent_home.tear_down(self.home, self.agent, self.agent_stderr, self.desktop)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--agent", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--claude-program")
    parser.add_argument("--install")
    parser.add_argument("--chromium")
    args = parser.parse_args()
    if not args.chromium and not (args.claude_program and args.install):
        parser.error("give --chromium, or --claude-program and --install")
    processes.become_subreaper()
    return run_scenario(Scenario(args), args.artifacts)


if __name__ == "__main__":
    if os.environ.get("QV_COMPOSITOR") == "kwin":
        # The pictures come from KWin: where it takes none, the test says why and is skipped.
        from compositor_e2e import SKIPPED, kwin_without_screenshots
        reason = kwin_without_screenshots()
        if reason:
            print(f"SKIPPED: {reason}")
            sys.exit(SKIPPED)
    sys.exit(main())
