#!/usr/bin/env python3
"""End-to-end on a real Wayland compositor with XWayland: the built agent, the stand-in as
Claude Desktop (a native Wayland client on this session unless started through XWayland), and
the compositor's own tray host.

    compositor_e2e.py --agent <quillvesper> --claude-program <stand-in> --install <install-layout.sh>
                      --artifacts <dir>

Runs inside scripts/virtual-desktop.sh with QV_VIRTUAL_DESKTOP_WM=sway, kwin or gnome, which
exports QV_COMPOSITOR. The icon is clicked twice over: as a person clicks it, with a mouse the
compositor sees (wayland_pointer.py) at the place the panel shows it, and as hosts that ask the
item itself act (Plasma's panel), with Activate and ContextMenu at the icon's position. A choice
made in a menu the panel draws is the exported menu's "clicked" event. What the agent's own menu
shows is read through the accessibility bus, what the panel asks of the exported menu from a
monitor of the session bus (menu_requests.py), what happened from the stand-in copies' processes
and records, and what the screen shows from the compositor's screenshots (or, where KWin's
output is a window of an X server, from that server), kept as artifacts.
"""

import contextlib
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import agent_e2e  # noqa: E402
import agent_home  # noqa: E402
from agent_e2e import AGENT, check  # noqa: E402
from desktop import Accessible, DesktopError, run, window_geometry  # noqa: E402
from driver import run_steps  # noqa: E402
from menu_requests import MenuRequests  # noqa: E402
from panel_e2e import PanelScenario, call  # noqa: E402
from wayland_pointer import DOUBLE_CLICK_GAP, WaylandPointer, shell_eval  # noqa: E402

from gi.repository import Gio, GLib  # noqa: E402

COMPOSITOR = os.environ.get("QV_COMPOSITOR", "")
# The tray host on KWin: waybar, or Plasma's own panel (plasmashell) along the bottom.
PANEL = os.environ.get("QV_PANEL", "")
PLASMA = PANEL == "plasmashell"
SESSION = f"{COMPOSITOR} with {PANEL}" if PANEL else COMPOSITOR
# The X server whose screen is KWin's output, where KWin paints into a window of one (see
# scripts/virtual-desktop/compositor.sh); unset where its output is virtual.
KWIN_OUTPUT_DISPLAY = os.environ.get("QV_KWIN_OUTPUT_DISPLAY", "")
ALONGSIDE = "Open Alongside"
WAYLAND_HINT = "Open Alongside \u25b8 to open alongside"
OZONE_X11 = "--ozone-platform=x11"
SIGN_IN = "claude://login/x?code=1"
# waybar's bar (scripts/virtual-desktop/compositor.sh) is this high; its menus open below it.
WAYBAR_HEIGHT = 30
# Plasma's panel along the bottom is no higher than this; its menus and tooltips open above it.
PLASMA_PANEL_HEIGHT = 48
# A menu the panel draws is larger than this many pixels of the screen; the icon's tooltip,
# which waybar shows under the bar, is smaller and lies within this band under it.
MENU_PIXELS = 100 * 100
TOOLTIP_BAND = 40


class CompositorScenario(agent_e2e.Scenario):
    # The item on the bus, read as the panel test reads it.
    registered_item = PanelScenario.registered_item
    item_property = PanelScenario.item_property
    exported_lines = PanelScenario.exported_lines

    def __init__(self, args):
        super().__init__(args)
        self.profiles = ["work", "personal"]
        self.item = None
        self.icon_at = None  # the icon's centre on the screen, as the panel shows it
        self.pointer = None
        self.menu_requests = None
        # A failure's screenshot too comes from the compositor.
        self.desktop.screenshot = lambda name, **_: self.screenshot(name)

    # -- the compositor ---------------------------------------------------------------------------

    def screenshot(self, name):
        """The whole output as the compositor draws it (XWayland's root shows nothing of it)."""
        path = os.path.join(self.args.artifacts, name)
        if COMPOSITOR == "sway":
            run("grim", path)
        elif COMPOSITOR == "gnome":
            # The shell writes the file as its own user.
            spare = f"/tmp/qv-shot-{os.getpid()}-{name}"
            call("org.gnome.Shell", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot", "Screenshot",
                 "(bbs)", (False, False, spare))
            # /tmp may be a file system of its own (tmpfs), so the file is copied, not renamed.
            shutil.copyfile(spare, path)
            with contextlib.suppress(OSError):
                os.remove(spare)
        elif COMPOSITOR == "kwin":
            self.kwin_screenshot(path)
        return path

    @staticmethod
    def kwin_screenshot(path):
        """What KWin composited: read from the X server its output is a window of, where it
        paints into one (KWIN_OUTPUT_DISPLAY), else taken by KWin itself."""
        if KWIN_OUTPUT_DISPLAY:
            run("import", "-display", KWIN_OUTPUT_DISPLAY, "-window", "root", path)
        else:
            CompositorScenario.kwin_screenshot_taken(path)

    @staticmethod
    def kwin_screenshot_taken(path):
        """KWin writes the image into a pipe while it answers; it is read meanwhile."""
        read, write = os.pipe()
        fds = Gio.UnixFDList.new()
        index = fds.append(write)
        os.close(write)
        chunks = []

        def reader():
            with os.fdopen(read, "rb") as pipe:
                chunks.append(pipe.read())
        thread = threading.Thread(target=reader)
        thread.start()
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        try:
            reply, _ = bus.call_with_unix_fd_list_sync(
                "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureWorkspace",
                GLib.Variant("(a{sv}h)", ({}, index)), None, Gio.DBusCallFlags.NONE, 10000, fds, None)
        finally:
            del fds  # our copy of the writing end: the reader sees the end once KWin closes its own
        thread.join(10)
        results = reply.unpack()[0]
        data = chunks[0] if chunks else b""
        width, height, stride = results["width"], results["height"], results["stride"]
        raw = path + ".bgra"
        with open(raw, "wb") as file:
            for row in range(height):
                file.write(data[row * stride:row * stride + width * 4])
        run("convert", "-size", f"{width}x{height}", "-depth", "8", f"bgra:{raw}", path)
        os.remove(raw)

    @staticmethod
    def pixel(path, x, y):
        """The colour at a point of a screenshot as (r, g, b)."""
        text = run("convert", path, "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-")
        match = re.search(r"\((\d+),(\d+),(\d+)", text.splitlines()[-1])
        return tuple(int(v) for v in match.groups())

    @staticmethod
    def changed_pixels(before, after, region):
        """The convert command that leaves the pixels of region (x, y, width, height) changed
        between two screenshots white, the others black."""
        x, y, width, height = region
        return ("convert", before, after, "-compose", "difference", "-composite",
                "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-colorspace", "gray", "-threshold", "5%")

    @staticmethod
    def difference(before, after, region):
        """The pixels of region (x, y, width, height) that differ between two screenshots: how
        many, and their bounding box on the screen (None when none do)."""
        x, y, width, height = region
        text = run(*CompositorScenario.changed_pixels(before, after, region),
                   "-format", "%[fx:round(mean*w*h)] %@", "info:")
        count, box = text.split()
        if int(count) == 0:
            return 0, None
        w, h, bx, by = (int(v) for v in re.match(r"(\d+)x(\d+)\+(\d+)\+(\d+)", box).groups())
        return int(count), (x + bx, y + by, w, h)

    @staticmethod
    def screen_size(shot):
        return tuple(int(v) for v in run("identify", "-format", "%w %h", shot).split())

    def probe_screenshot(self):
        """A screenshot only looked at, not kept."""
        return self.screenshot(".probe.png")

    def indicator(self, expression):
        """GNOME Shell: JavaScript over `a`, the AppIndicator extension's actor of the agent's
        item in the top bar (null when there is none)."""
        return json.loads(shell_eval(
            "(() => { const entry = Object.entries(Main.panel.statusArea).find(([key]) => key === "
            f"{json.dumps('appindicator-' + self.item + '@/StatusNotifierItem')}); if (!entry) return null; "
            f"const a = entry[1]; return {expression}; }})()"))

    def locate_icon(self, before):
        """Where the panel shows the icon, as (x, y, width, height): the AppIndicator's actor in
        GNOME Shell; on waybar, what the bar shows now that it did not before the agent started."""
        if COMPOSITOR == "gnome":
            # The extension shows an item once it has read all of it, which takes GNOME Shell in
            # software rendering a while on a busy machine.
            return tuple(self.desktop.wait_for("the icon's place in the top bar", lambda: self.indicator(
                "a.visible && a.get_transformed_size()[0] > 0 ? "
                "[...a.get_transformed_position(), ...a.get_transformed_size()] : null"), 20))
        width, height = self.screen_size(before)
        if PLASMA:
            # The tray grows to the left for the new icon; the clock may have turned meanwhile.
            return self.desktop.wait_for("the icon in Plasma's tray", lambda: self.new_icon(
                before, self.probe_screenshot(), (0, height - PLASMA_PANEL_HEIGHT, width, PLASMA_PANEL_HEIGHT)), 10)
        return self.desktop.wait_for("the icon in waybar's bar", lambda: self.difference(
            before, self.probe_screenshot(), (0, 0, width, WAYBAR_HEIGHT))[1], 10)

    def plasma_panel_drawn(self):
        """Whether the bottom of the screen shows Plasma's light panel, and the wallpaper above it
        within the band where the icon is looked for, not the black of nothing: a band compared
        before the wallpaper came changes everywhere, and no icon is told apart in it."""
        shot = self.probe_screenshot()
        width, height = self.screen_size(shot)
        mean = run("convert", shot, "-crop", f"{width}x{PLASMA_PANEL_HEIGHT // 2}+0+{height - PLASMA_PANEL_HEIGHT // 2}",
                   "-colorspace", "gray", "-format", "%[fx:mean]", "info:")
        darkest_row = run("convert", shot, "-crop", f"{width}x{PLASMA_PANEL_HEIGHT}+0+{height - PLASMA_PANEL_HEIGHT}",
                          "-scale", f"1x{PLASMA_PANEL_HEIGHT}!", "-colorspace", "gray", "-format", "%[fx:minima]", "info:")
        return float(mean) > 0.5 and float(darkest_row) > 0.02

    @staticmethod
    def new_icon(before, after, region):
        """The box of the largest patch of changed pixels in region, with the patches that touch
        it, or None when nothing changed. The tray's other icons shift by a pixel or so, and the
        clock may turn meanwhile: those are smaller patches apart."""
        x, y, width, height = region
        text = run(*CompositorScenario.changed_pixels(before, after, region),
                   "-define", "connected-components:verbose=true", "-connected-components", "8", "null:")
        parts = []
        for line in text.splitlines():
            match = re.match(r"\s*\d+: (\d+)x(\d+)\+(\d+)\+(\d+) \S+ (\d+) gray\w*\(255", line)
            if match:
                w, h, bx, by, area = (int(v) for v in match.groups())
                parts.append((area, bx, by, bx + w, by + h))
        if not parts:
            return None
        _, left, top, right, bottom = max(parts)
        for _, bx, by, ex, ey in parts:
            if bx <= right + 2 and ex >= left - 2 and by <= bottom + 2 and ey >= top - 2:
                left, top, right, bottom = min(left, bx), min(top, by), max(right, ex), max(bottom, ey)
        if right - left > PLASMA_PANEL_HEIGHT or bottom - top > PLASMA_PANEL_HEIGHT:
            return None  # no icon's change: the panel is still being laid out
        return (x + left, y + top, right - left, bottom - top)

    def menu_shown(self, reference):
        """The menu that shows, as (who drew it, its box), or None: the agent's own menu, GNOME
        Shell's drawing of the exported menu, or on waybar whatever covers the screen below the
        bar that the reference screenshot did not show."""
        own = self.agent_menu()
        if own:
            extents = own.queryComponent().getExtents(0)
            return "the agent", (extents.x, extents.y, extents.width, extents.height)
        if COMPOSITOR == "gnome":
            box = self.indicator("a.menu.isOpen && a.menu.actor.opacity === 255 ? "
                                 "[...a.menu.actor.get_transformed_position(), ...a.menu.actor.get_transformed_size()]"
                                 " : null")
            return ("GNOME Shell", tuple(box)) if box else None
        width, height = self.screen_size(reference)
        if PLASMA:
            count, box = self.difference(reference, self.probe_screenshot(),
                                         (0, 0, width, height - PLASMA_PANEL_HEIGHT))
            return ("Plasma's panel", box) if count >= MENU_PIXELS else None
        count, box = self.difference(reference, self.probe_screenshot(),
                                     (0, WAYBAR_HEIGHT, width, height - WAYBAR_HEIGHT))
        return ("waybar", box) if count >= MENU_PIXELS else None

    def menu_closed(self, reference, box):
        """Whether the menu that showed in box is gone."""
        if self.agent_menu():
            return False
        if COMPOSITOR == "gnome":
            return self.indicator("!a.menu.isOpen && !a.menu.actor.visible")
        x, y, width, height = box
        if PLASMA:
            # The pointer has left the icon: its tooltip, above it, is gone too.
            return self.difference(reference, self.probe_screenshot(), box)[0] == 0
        # Where the menu was the screen is as before the click, but for the band under the bar
        # where the icon's tooltip may show by now.
        count, _ = self.difference(reference, self.probe_screenshot(),
                                   (x, y + TOOLTIP_BAND, width, height - TOOLTIP_BAND))
        return count == 0

    def sway_windows(self):
        """sway: every window of the tree."""
        tree = json.loads(run("swaymsg", "-t", "get_tree"))
        stack, windows = [tree], []
        while stack:
            node = stack.pop()
            if node.get("pid"):
                windows.append(node)
            stack.extend(node.get("nodes", []) + node.get("floating_nodes", []))
        return windows

    def focused_wayland_title(self):
        """sway: the title of the focused window; elsewhere unknown (None)."""
        if COMPOSITOR != "sway":
            return None
        return next((w.get("name") for w in self.sway_windows() if w.get("focused")), None)

    def activated_wayland_window(self, title_end):
        """sway: how the window whose title ends so answered its activation: "focused", or
        "urgent" where sway holds back the focus (sway 1.10 does for a token that no input event
        of the seat vouches for, and marks the window as wanting attention instead); else None."""
        for window in self.sway_windows():
            if (window.get("name") or "").endswith(title_end):
                return "focused" if window.get("focused") else "urgent" if window.get("urgent") else None
        return None

    # -- the item, as a host drives it -----------------------------------------------------------

    def host_calls(self, method):
        """What a host that asks the item to act sends for a click: the pointer's place, on the icon."""
        call(self.item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", method, "(ii)", self.icon_at)

    def exported_id(self, title, submenu=None):
        _, (_, _, children) = call(self.item, "/MenuBar", "com.canonical.dbusmenu", "GetLayout", "(iias)",
                                   (0, -1, []))
        if submenu:
            children = next(c for _, p, c in children if p.get("label") == submenu)
        for identifier, properties, _ in children:
            if properties.get("label", "").replace("__", "_") == title:
                return identifier
        raise DesktopError(f"no exported item {title!r}")

    def choose_exported(self, title, submenu=None):
        """What a panel sends when the user chooses an item in its drawing of the menu."""
        identifier = self.exported_id(title, submenu)
        call(self.item, "/MenuBar", "com.canonical.dbusmenu", "Event", "(isvu)",
             (identifier, "clicked", GLib.Variant("i", 0), 0))

    def agent_menu(self):
        """The agent's own menu while it shows."""
        for popup in reversed(self.desktop._popups):
            try:
                if Accessible(popup).showing:
                    return popup
            except Exception:  # gone meanwhile
                continue
        return None

    def in_agent(self, role, name):
        """An accessible of the agent's windows, showing or not (a tab page not selected)."""
        for window in self.desktop.windows(AGENT):
            found = next((a for a in window.descendants() if a.role == role and a.name == name), None)
            if found:
                return found
        return None

    def check_click_on_icon(self, button, shot):
        """A click on the icon as a person makes it opens the agent's menu (drawn by the panel
        from the exported one, where the panel draws menus itself), and a second click on the icon
        closes it and chooses nothing."""
        before = {n: c.pid for n, c in self.copies().items()}
        self.desktop._popups.clear()
        if PLASMA:
            # Plasma shows the icon's tooltip above it while the pointer rests there: the screen
            # to compare with is taken before.
            reference = self.screenshot(f"{shot}-before.png")
            self.pointer.move(*self.icon_at)
        else:
            self.pointer.move(*self.icon_at)
            reference = self.screenshot(f"{shot}-pointer-on-icon.png")
        mark = self.menu_requests.mark()
        self.pointer.press(button)
        if COMPOSITOR == "gnome":
            # A person's button comes up after the shell has opened the menu on the press. A
            # release that reaches the icon first (both sent at once) is taken by GNOME's
            # AppIndicator extension for the second half of a double click: it asks the item to
            # Activate. GTK's menus (waybar) take a release within moments as a click, and a late
            # one as the end of a press-and-drag that closes the menu: there it comes at once.
            self.desktop.wait_for("GNOME Shell's menu to open on the press", lambda: self.indicator("a.menu.isOpen"),
                                  10)
        self.pointer.release(button)
        clicked = time.monotonic()
        drawer, box = self.desktop.wait_for(f"a menu after a {button} click on the icon",
                                            lambda: self.menu_shown(reference), 10)
        print(f"   {SESSION}, {button} click: {drawer} shows the menu at {box}", flush=True)
        # Plasma's panel shows the layout it holds, which the item's layout updates keep current,
        # and asks nothing on opening; the other hosts ask for the menu first.
        if drawer != "the agent" and not PLASMA:
            asked = self.menu_requests.since(mark)
            check(MenuRequests.asked_to_show(asked), f"{drawer} showed a menu without asking for the agent's: {asked}")
        if drawer == "GNOME Shell":
            # Separators have no text.
            shown = self.indicator("a.menu._getMenuItems().map(i => i.label ? i.label.text : '').filter(t => t)")
            exported = [line[0].replace("__", "_") for line in self.exported_lines()[0] if line != "-"]
            check(shown == exported, f"GNOME Shell's menu shows {shown}, the agent exports {exported}")
        self.screenshot(f"{shot}-open.png")
        # The second click of a person closing the menu, not the second half of a double click.
        time.sleep(max(0.0, clicked + DOUBLE_CLICK_GAP - time.monotonic()))
        self.pointer.click(button)
        if PLASMA:
            self.pointer.move(self.icon_at[0] - 400, self.icon_at[1])
        self.desktop.wait_for("the menu to close on the second click", lambda: self.menu_closed(reference, box), 10)
        self.screenshot(f"{shot}-closed.png")
        # Off the icon, along the bar: no tooltip of the icon on later screenshots.
        self.pointer.move(self.icon_at[0] - 400, self.icon_at[1])
        check(self.agent.poll() is None, "the second click on the icon ended the agent")
        self.desktop.pump(0.5)
        requests = self.menu_requests.since(mark)
        check(not MenuRequests.chosen(requests), f"the clicks chose an item of the menu: {requests}")
        check({n: c.pid for n, c in self.copies().items()} == before, "the clicks changed the copies")

    def check_own_menu_beside_panel(self, method, shot):
        """The host asks for the menu at the icon: the agent's menu opens, away from the icon,
        and a second request at the icon closes it and chooses nothing."""
        before = {n: c.pid for n, c in self.copies().items()}
        self.desktop._popups.clear()
        self.host_calls(method)
        menu = self.desktop.wait_for(f"the agent's menu after {method}", self.agent_menu, 10)
        extents = menu.queryComponent().getExtents(0)
        print(f"   {SESSION}, {method}: the agent's menu at ({extents.x}, {extents.y}, {extents.width}, "
              f"{extents.height})", flush=True)
        x, y = self.icon_at
        ix, iy, iw, ih = self.icon_box
        check(not (extents.x < ix + iw and ix < extents.x + extents.width and
                   extents.y < iy + ih and iy < extents.y + extents.height),
              f"after {method} the menu ({extents.x}, {extents.y}, {extents.width} x {extents.height}) "
              f"lies over the icon at {self.icon_box}")
        if PLASMA:
            check(extents.y + extents.height <= self.icon_box[1],
                  f"the menu opens below a bottom panel's icon: it ends at y = {extents.y + extents.height}")
        else:
            check(extents.y > y, f"the menu opens above a top panel's icon: y = {extents.y}")
        self.screenshot(shot)
        self.host_calls(method)
        self.desktop.wait_for("the menu to close on the second click", lambda: self.agent_menu() is None, 10)
        check(self.agent.poll() is None, "the second click on the icon ended the agent")
        self.desktop.pump(0.5)
        check({n: c.pid for n, c in self.copies().items()} == before, "the second click changed the copies")

    # -- the scenario -----------------------------------------------------------------------------

    def start_outside_copy(self, name):
        """A copy started as the desktop starts Claude: a native Wayland window here."""
        environment = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                           CLAUDE_CONFIG_DIR=self.code_dir(name))
        subprocess.Popen([self.claude, f"--user-data-dir={self.app_dir(name)}"], env=environment, cwd=self.home,
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait_for_copies([name], f"{name} to start outside the agent")
        return self.desktop.wait_for(f"{name}'s Wayland window",
                                     lambda: (lambda r: r if r.get("waylandWindow") else None)(self.record(name)))

    def x11_window_of(self, pid):
        for client in self._cardinals("root", "_NET_CLIENT_LIST"):
            if self._cardinals(hex(client), "_NET_WM_PID") == [pid]:
                return hex(client)
        return None

    def override_redirect_tags(self):
        """The agent's viewable override-redirect windows: its tags on XWayland."""
        found = []
        for line in run("xwininfo", "-root", "-children").splitlines():
            match = re.match(r"\s+(0x[0-9a-f]+) ", line)
            if not match:
                continue
            window = match.group(1)
            if self._cardinals(window, "_NET_WM_PID") != [self.agent.pid]:
                continue
            info = run("xwininfo", "-id", window, check=False)
            if "IsViewable" in info and "Override Redirect State: yes" in info:
                found.append(window)
        return found

    def command(self, *arguments):
        """The agent's program run as a command, in the private home; its exit status."""
        return subprocess.run([self.args.agent, *arguments], env=self.agent_environment(), cwd=self.home,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              text=True, timeout=60)

    def check_commands_without_agent(self):
        """No agent runs: a link and a profile command start their copies as the agent would
        here, through XWayland."""
        opened = self.command("--open-url", SIGN_IN)
        check(opened.returncode == 0, f"--open-url ended with {opened.returncode}: {opened.stderr.strip()}")
        self.wait_for_copies(["default"], "the link to start default")
        default = self.desktop.wait_for("default's X11 window",
                                        lambda: (lambda r: r if r["window"] else None)(self.record("default")))
        check(default["arguments"] == [SIGN_IN, OZONE_X11], f"--open-url started default with {default['arguments']}")
        check(not default["waylandWindow"], f"default started by --open-url has a Wayland window: {default}")
        alongside = self.command("--alongside", "work")
        check(alongside.returncode == 0, f"--alongside ended with {alongside.returncode}: {alongside.stderr.strip()}")
        copies = self.wait_for_copies(["default", "work"], "--alongside to start work")
        work = self.desktop.wait_for("work's X11 window",
                                     lambda: (lambda r: r if r["window"] else None)(self.record("work")))
        expected = [f"--user-data-dir={self.app_dir('work')}", OZONE_X11, agent_home.class_argument("work")]
        check(work["arguments"] == expected, f"--alongside started work with {work['arguments']}")
        self.screenshot("00-started-without-agent.png")
        for copy in copies.values():
            os.kill(copy.pid, signal.SIGTERM)
        try:
            self.wait_for_copies([], "the copies the commands started to quit")
        except DesktopError:
            for name in copies:
                pid = self.record(name)["pid"]
                state = run("ps", "-o", "pid,ppid,stat,wchan:32,args", "--ppid", str(pid), "-p", str(pid), check=False)
                print(f"   {name}: {self.record(name)}\n   {state}\n   {self.signal_state(pid)}", flush=True)
            raise

    @staticmethod
    def signal_state(pid):
        """Whether a signal waits for the process or is held back, and the call it waits in."""
        try:
            with open(f"/proc/{pid}/status") as status:
                lines = [line.strip() for line in status
                         if line.split(":")[0] in ("State", "SigPnd", "ShdPnd", "SigBlk", "SigCgt")]
            with open(f"/proc/{pid}/syscall") as syscall:
                lines.append("syscall: " + syscall.read().strip())
            return "; ".join(lines)
        except OSError as error:
            return f"no state: {error}"

    def run(self):
        check(COMPOSITOR in ("sway", "kwin", "gnome"), f"not on a known compositor: {COMPOSITOR!r}")
        check(os.environ.get("XDG_SESSION_TYPE") == "wayland", "not a Wayland session")
        self.prepare_home()
        run_steps([
            ("without an agent, --open-url and --alongside start their copies through XWayland",
             self.commands_without_agent, "a command without the agent did not start its copy through XWayland"),
            ("a copy started outside the agent is a native Wayland window",
             self.outside_copy, "the copy started outside the agent is no native Wayland window"),
            ("the agent starts and its icon is shown by the compositor's tray host",
             self.icon_in_host, "the compositor's tray host did not show the agent's icon"),
            ("where Shift cannot be seen the menu offers Open Alongside and promises no Shift-click",
             self.open_alongside_offered, "the exported menu does not offer Open Alongside for the Shift-click"),
            ("a left click with the mouse on the icon opens the menu; a second click closes it, choosing nothing",
             self.left_click, "a left click on the icon did not open and close the menu"),
            ("a right click with the mouse does the same",
             self.right_click, "a right click on the icon did not open and close the menu"),
            ("a host's Activate opens the agent's own menu beside the panel; a second one closes it",
             self.host_activate, "the host's Activate did not open the agent's menu beside the panel"),
            ("a host's ContextMenu does the same",
             self.host_context_menu, "the host's ContextMenu did not open the agent's menu beside the panel"),
            ("Open Alongside > work starts work through XWayland beside the outside copy",
             self.work_alongside, "work did not start through XWayland beside the outside copy"),
            ("work's tag sits exactly at its window's top-right corner, drawn in work's colour",
             self.work_tag, "work's tag is not at its window's corner in work's colour"),
            ("choosing the outside copy focuses it through its own hand-over, with an activation token",
             self.focus_outside_copy, "the outside copy was not focused through its own hand-over"),
            ("the Settings tab says under the tag setting why personal has no tag",
             self.settings_line, "the Settings tab does not say why personal has no tag"),
        ])

    def commands_without_agent(self):
        self.check_commands_without_agent()

    def outside_copy(self):
        self.outside = self.start_outside_copy("personal")
        check(self.outside["window"] is None, f"the outside copy has an X11 window too: {self.outside}")

    def icon_in_host(self):
        if PLASMA:
            # Plasma's panel is drawn a while after its tray registers.
            self.desktop.wait_for("Plasma's panel to be drawn", self.plasma_panel_drawn, 30)
        without_icon = self.screenshot("00-before-agent.png")
        self.start_agent()
        self.item = self.desktop.wait_for("the agent's item to register with the host", self.registered_item, 20)
        self.desktop.wait_for("the exported menu", lambda: self.exported_lines()[0], 10)
        self.desktop.pump(1.0)  # the host draws the new icon
        x, y, width, height = self.locate_icon(without_icon)
        self.icon_at = (x + width // 2, y + height // 2)
        self.icon_box = (x, y, width, height)
        print(f"   the icon on {SESSION}: {width} x {height} at ({x}, {y})", flush=True)
        self.screenshot("01-icon.png")

    def open_alongside_offered(self):
        lines, submenus = self.exported_lines()
        check(lines[2] == (WAYLAND_HINT, False, False), f"the hint line reads {lines[2]}")
        check(any(line != "-" and line[0] == ALONGSIDE for line in lines), f"no {ALONGSIDE} in {lines}")
        check([n for n, _, _ in submenus[ALONGSIDE]] == ["default", "work"],
              f"{ALONGSIDE} offers {submenus[ALONGSIDE]}")

    def left_click(self):
        owner = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner", "(s)",
                     (self.item,))[0]
        self.menu_requests = MenuRequests(owner)
        self.pointer = WaylandPointer(COMPOSITOR, os.environ.get("QV_WAYLAND_POINTER"))
        self.check_click_on_icon("left", "02-left-click")

    def right_click(self):
        self.check_click_on_icon("right", "03-right-click")

    def host_activate(self):
        self.check_own_menu_beside_panel("Activate", "04-activate-menu.png")

    def host_context_menu(self):
        self.check_own_menu_beside_panel("ContextMenu", "05-context-menu.png")

    def work_alongside(self):
        self.choose_exported("work", submenu=ALONGSIDE)
        copies = self.wait_for_copies(["personal", "work"], "work beside personal")
        check(copies["personal"].pid == self.outside["pid"], "the outside copy was quit")
        expected = [f"--user-data-dir={self.app_dir('work')}", OZONE_X11, agent_home.class_argument("work")]
        check(copies["work"].arguments[1:] == expected, f"work was started with {copies['work'].arguments[1:]}")
        # XWayland may take a while to show a new client's window on a busy machine.
        self.work_window = self.desktop.wait_for("work's X11 window", lambda: self.x11_window_of(copies["work"].pid),
                                                 30)

    def work_tag(self):
        tag = self.desktop.wait_for("work's tag", lambda: self.override_redirect_tags(), 10)
        check(len(tag) == 1, f"tags shown: {tag}")

        def settled():
            x, y, w, h = window_geometry(tag[0])
            ax, ay, aw, _ = window_geometry(self.work_window)
            return (x, y, w, h, ax, ay, aw) if (x, y) == (ax + aw - 8 - w, ay + 6) else None
        try:
            x, y, w, h, ax, ay, aw = self.desktop.wait_for("the tag at its window's corner", settled, 10)
        except DesktopError:
            raise DesktopError(f"tag at {window_geometry(tag[0])}, "
                               f"window at {window_geometry(self.work_window)}") from None
        check(h == 13 and 14 <= w <= 140, f"work's tag is {w} x {h}")
        # The chip's colour at its left end, inside its rounded corner, and the window's own
        # background beside it: the tag is drawn where it is placed, once it has painted and the
        # compositor has shown that, which a busy machine may take a while to do.
        seen = {}

        def drawn():
            shot = self.screenshot("06-tag.png")
            seen["chip"], seen["beside"] = self.pixel(shot, x + 6, y + h // 2), self.pixel(shot, x - 4, y + h // 2)
            return seen["chip"] != seen["beside"] or None
        try:
            self.desktop.wait_for("the tag drawn", drawn, 10)
        except DesktopError:
            raise DesktopError(f"no tag drawn at ({x}, {y}): {seen['chip']} there, {seen['beside']} beside it") from None

    def focus_outside_copy(self):
        self.choose_exported("personal")
        record = self.desktop.wait_for("personal to be handed a start",
                                       lambda: (lambda r: r if r["handedOver"] else None)(self.record("personal")))
        check(record["handedOver"][0][0] == f"--user-data-dir={self.app_dir('personal')}",
              f"personal was handed {record['handedOver']}")
        check(set(self.copies()) == {"personal", "work"}, f"copies after focusing: {self.copies()}")
        print(f"   activation tokens handed over on {SESSION}: {record['activationTokens']}", flush=True)
        if COMPOSITOR == "sway":
            check(record["activationTokens"], "sway gave no activation token")
            answer = self.desktop.wait_for("personal's window to take the focus (or be marked urgent)",
                                           lambda: self.activated_wayland_window(self.app_dir("personal")), 10)
            print(f"   personal's window on {SESSION} after the hand-over: {answer}", flush=True)
        self.screenshot("07-outside-copy-focused.png")

    def settings_line(self):
        self.choose_exported("Manage Profiles\u2026")
        self.desktop.wait_for("the Manage window", self.manage_window, 10)
        note = self.desktop.wait_for("the desktop line", lambda: self.in_agent("label", "Window features on this desktop"))
        text = self.desktop.wait_for("the desktop line's text",
                                     lambda: (lambda a: a and a.description)(self.in_agent(
                                         "label", "Window features on this desktop")))
        check(text.startswith("No window tag for personal: it runs as a native Wayland window"),
              f"the Settings line reads {text!r}")
        option = self.in_agent("check box", "Run Claude Desktop through XWayland (needed for window tags on Wayland)")
        check(option is not None and option.checked, f"the XWayland option: {option}")
        del note
        # The tab chosen as a person would, through XWayland's pointer.
        self.click_control(("page tab",), "Settings")
        self.desktop.wait_for("the Settings tab", lambda: (lambda a: a and a.showing)(
            self.in_agent("label", "Window features on this desktop")), 10)
        self.screenshot("08-settings-line.png")

    def describe(self):
        print(f"compositor: {SESSION}; copies: {self.copies()}")
        if COMPOSITOR == "gnome" and self.item:
            # The extension has been seen to drop an item it showed: what it holds, and what the
            # watcher has registered.
            try:
                print("top bar: " + shell_eval("JSON.stringify(Object.keys(Main.panel.statusArea))"))
                print("the agent's indicator: " + json.dumps(self.indicator(
                    "({visible: a.visible, mapped: a.mapped, size: a.get_transformed_size()})")))
                print("registered: " + str(call("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                                "org.freedesktop.DBus.Properties", "Get", "(ss)",
                                                ("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"))))
            except Exception as error:  # the shell may be gone
                print(f"top bar unreadable: {error}")
            # What the shell and its extension said about items meanwhile.
            try:
                with open(os.environ["QV_VIRTUAL_DESKTOP_LOG"], errors="replace") as log:
                    said = [line.rstrip() for line in log
                            if re.search(r"StatusNotifier|[Ii]ndicator|JS ERROR|JS WARNING", line)]
                print("the shell said:\n   " + "\n   ".join(said[-40:]) if said else "the shell said nothing of items")
            except (KeyError, OSError) as error:
                print(f"the desktop's log unreadable: {error}")
        try:
            print(f"exported: {self.exported_lines()}")
        except Exception as error:  # the agent may be gone
            print(f"exported menu unreadable: {error}")

    def finish(self):
        for helper in (self.pointer, self.menu_requests):
            if helper:
                helper.close()
        probe = os.path.join(self.args.artifacts, ".probe.png")
        if os.path.exists(probe):
            os.remove(probe)
        agent_e2e.Scenario.finish(self)


# What the test cannot do without: its screenshots (the icon's place, the tags' colours).
SKIPPED = 77


def kwin_without_screenshots():
    """Why the screen KWin composites cannot be read here, or None when it can. KWin 6 takes
    screenshots only when it composites with OpenGL, which its virtual backend does only on a DRM
    render node; a desktop without one shows KWin's output on an X server instead."""
    if KWIN_OUTPUT_DISPLAY:
        return None
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = bus.call_sync("org.kde.KWin", "/org/kde/KWin", "org.freedesktop.DBus.Introspectable", "Introspect",
                          None, GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NONE, 10000, None)
    if '"ScreenShot2"' in reply.unpack()[0]:
        return None
    compositing = bus.call_sync("org.kde.KWin", "/Compositor", "org.freedesktop.DBus.Properties", "Get",
                                GLib.Variant("(ss)", ("org.kde.kwin.Compositing", "compositingType")),
                                GLib.VariantType.new("(v)"), Gio.DBusCallFlags.NONE, 10000, None).unpack()[0]
    render_nodes = glob.glob("/dev/dri/renderD*")
    return (f"KWin composites with {compositing} here (render nodes: {render_nodes or 'none'}) and so offers "
            "no screenshots (org.kde.KWin.ScreenShot2), which this test reads the screen with")


if __name__ == "__main__":
    if COMPOSITOR == "kwin":
        reason = kwin_without_screenshots()
        if reason:
            print(f"SKIPPED: {reason}")
            sys.exit(SKIPPED)
    sys.exit(agent_e2e.main(CompositorScenario))
