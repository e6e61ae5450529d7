#!/usr/bin/env python3
"""End-to-end on a real Wayland compositor with XWayland: the built agent, the stand-in as
Claude Desktop (a native Wayland client on this session unless started through XWayland), and
the compositor's own tray host.

    compositor_e2e.py --agent <quillvesper> --claude-program <stand-in> --install <install-layout.sh>
                      --artifacts <dir>

Runs inside scripts/virtual-desktop.sh with QV_VIRTUAL_DESKTOP_WM=sway, kwin or gnome, which
exports QV_COMPOSITOR. The host is driven as hosts drive an item: Activate and ContextMenu with
the icon's position for the clicks (what Plasma and GNOME's extension send), and the exported
menu's "clicked" event for a choice made in a menu the panel draws. What the agent's own menu
shows is read through the accessibility bus, what happened from the stand-in copies' processes
and records, and what the screen shows from the compositor's screenshots, kept as artifacts.
"""

import json
import os
import re
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import agent_e2e  # noqa: E402
from agent_e2e import AGENT, check, step  # noqa: E402
from desktop import Accessible, DesktopError, run, window_geometry  # noqa: E402
from panel_e2e import PanelScenario, call  # noqa: E402

from gi.repository import Gio, GLib  # noqa: E402

COMPOSITOR = os.environ.get("QV_COMPOSITOR", "")
ALONGSIDE = "Open Alongside"
WAYLAND_HINT = "Open Alongside \u25b8 to open alongside"
OZONE_X11 = "--ozone-platform=x11"
# Where each host's panel puts the icon, as the host reports a click: waybar and GNOME's top
# bar at the top right.
ICON_AT = (1240, 15)


class CompositorScenario(agent_e2e.Scenario):
    # The item on the bus, read as the panel test reads it.
    registered_item = PanelScenario.registered_item
    item_property = PanelScenario.item_property
    exported_lines = PanelScenario.exported_lines

    def __init__(self, args):
        super().__init__(args)
        self.profiles = ["work", "personal"]
        self.item = None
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
            os.replace(spare, path) if os.access(spare, os.W_OK) else run("cp", spare, path)
        elif COMPOSITOR == "kwin":
            self._kwin_screenshot(path)
        return path

    def _kwin_screenshot(self, path):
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

    def focused_wayland_title(self):
        """sway: the title of the focused window; elsewhere unknown (None)."""
        if COMPOSITOR != "sway":
            return None
        tree = json.loads(run("swaymsg", "-t", "get_tree"))
        stack = [tree]
        while stack:
            node = stack.pop()
            if node.get("focused"):
                return node.get("name")
            stack.extend(node.get("nodes", []) + node.get("floating_nodes", []))
        return None

    # -- the item, as a host drives it -----------------------------------------------------------

    def host_calls(self, method, at=ICON_AT):
        call(self.item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", method, "(ii)", at)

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

    def check_own_menu_beside_panel(self, method, shot):
        """The host asks for the menu at the icon: the agent's menu opens, away from the icon,
        and a second request at the icon closes it and chooses nothing."""
        before = {n: c.pid for n, c in self.copies().items()}
        self.desktop._popups.clear()
        self.host_calls(method)
        menu = self.desktop.wait_for(f"the agent's menu after {method}", self.agent_menu, 10)
        extents = menu.queryComponent().getExtents(0)
        x, y = ICON_AT
        check(not (extents.x <= x < extents.x + extents.width and extents.y <= y < extents.y + extents.height),
              f"after {method} the menu ({extents.x}, {extents.y}, {extents.width} x {extents.height}) "
              f"lies over the icon at {ICON_AT}")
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

    def run(self):
        check(COMPOSITOR in ("sway", "kwin", "gnome"), f"not on a known compositor: {COMPOSITOR!r}")
        check(os.environ.get("XDG_SESSION_TYPE") == "wayland", "not a Wayland session")
        self.prepare_home()

        step("a copy started outside the agent is a native Wayland window")
        outside = self.start_outside_copy("personal")
        check(outside["window"] is None, f"the outside copy has an X11 window too: {outside}")

        step("the agent starts and its icon is shown by the compositor's tray host")
        self.start_agent()
        self.item = self.desktop.wait_for("the agent's item to register with the host", self.registered_item, 20)
        self.desktop.wait_for("the exported menu", lambda: self.exported_lines()[0], 10)
        self.desktop.pump(1.0)  # the host draws the new icon
        self.screenshot("01-icon.png")

        step("where Shift cannot be seen the menu offers Open Alongside and promises no Shift-click")
        lines, submenus = self.exported_lines()
        check(lines[2] == (WAYLAND_HINT, False, False), f"the hint line reads {lines[2]}")
        check(any(line != "-" and line[0] == ALONGSIDE for line in lines), f"no {ALONGSIDE} in {lines}")
        check([n for n, _, _ in submenus[ALONGSIDE]] == ["default", "work"],
              f"{ALONGSIDE} offers {submenus[ALONGSIDE]}")

        step("a left click (Activate) opens the agent's menu beside the panel; a second click closes it")
        self.check_own_menu_beside_panel("Activate", "02-left-click-menu.png")
        step("a right click (ContextMenu) does the same")
        self.check_own_menu_beside_panel("ContextMenu", "03-right-click-menu.png")

        step("Open Alongside > work starts work through XWayland beside the outside copy")
        self.choose_exported("work", submenu=ALONGSIDE)
        copies = self.wait_for_copies(["personal", "work"], "work beside personal")
        check(copies["personal"].pid == outside["pid"], "the outside copy was quit")
        expected = [f"--user-data-dir={self.app_dir('work')}", OZONE_X11]
        check(copies["work"].arguments[1:] == expected, f"work was started with {copies['work'].arguments[1:]}")
        window = self.desktop.wait_for("work's X11 window", lambda: self.x11_window_of(copies["work"].pid), 10)

        step("work's tag sits exactly at its window's top-right corner, drawn in work's colour")
        tag = self.desktop.wait_for("work's tag", lambda: self.override_redirect_tags(), 10)
        check(len(tag) == 1, f"tags shown: {tag}")

        def settled():
            x, y, w, h = window_geometry(tag[0])
            ax, ay, aw, _ = window_geometry(window)
            return (x, y, w, h, ax, ay, aw) if (x, y) == (ax + aw - 8 - w, ay + 6) else None
        try:
            x, y, w, h, ax, ay, aw = self.desktop.wait_for("the tag at its window's corner", settled, 10)
        except DesktopError:
            raise DesktopError(f"tag at {window_geometry(tag[0])}, window at {window_geometry(window)}") from None
        check(h == 13 and 14 <= w <= 140, f"work's tag is {w} x {h}")
        self.desktop.pump(0.5)
        shot = self.screenshot("04-tag.png")
        # The chip's colour at its left end, inside its rounded corner, and the window's own
        # background beside it: the tag is drawn where it is placed.
        chip = self.pixel(shot, x + 6, y + h // 2)
        beside = self.pixel(shot, x - 4, y + h // 2)
        check(chip != beside, f"no tag drawn at ({x}, {y}): {chip} there, {beside} beside it")

        step("choosing the outside copy focuses it through its own hand-over, with an activation token")
        self.choose_exported("personal")
        record = self.desktop.wait_for("personal to be handed a start",
                                       lambda: (lambda r: r if r["handedOver"] else None)(self.record("personal")))
        check(record["handedOver"][0][0] == f"--user-data-dir={self.app_dir('personal')}",
              f"personal was handed {record['handedOver']}")
        check(set(self.copies()) == {"personal", "work"}, f"copies after focusing: {self.copies()}")
        print(f"   activation tokens handed over on {COMPOSITOR}: {record['activationTokens']}", flush=True)
        if COMPOSITOR == "sway":
            check(record["activationTokens"], "sway gave no activation token")
            self.desktop.wait_for("personal's window to take the focus",
                                  lambda: (self.focused_wayland_title() or "").endswith(self.app_dir("personal")), 10)
        self.screenshot("05-outside-copy-focused.png")

        step("the Settings tab says under the tag setting why personal has no tag")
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
        self.screenshot("06-settings-line.png")

    def describe(self):
        print(f"compositor: {COMPOSITOR}; copies: {self.copies()}")
        try:
            print(f"exported: {self.exported_lines()}")
        except Exception as error:  # the agent may be gone
            print(f"exported menu unreadable: {error}")

    def finish(self):
        agent_e2e.Scenario.finish(self)


if __name__ == "__main__":
    sys.exit(agent_e2e.main(CompositorScenario))
