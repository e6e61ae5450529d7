#!/usr/bin/env python3
"""End-to-end on a panel that shows tray icons over D-Bus: the built agent with Debian's
xfce4-panel (its status tray plugin is a StatusNotifierItem host), the stand-in as Claude
Desktop, driven through the panel's own drawing of the agent's menu.

    panel_e2e.py --agent <quillvesper> --claude-program <stand-in> --install <install-layout.sh>
                 --artifacts <dir>

With QV_E2E_AS_WAYLAND=1 the agent is told it runs on a Wayland session (XDG_SESSION_TYPE),
where the X server cannot say which keys are held while the panel's menu has them: its menu
then offers "Open Alongside", and that takes the place of Shift.

Runs inside scripts/virtual-desktop.sh with QV_VIRTUAL_DESKTOP_TRAY=0, so that the panel
started here is the only tray. The panel has a temporary HOME and XDG folders of its own,
and starts 5 s after the agent: the agent must wait for it. What the panel's menu shows is
read through the accessibility bus, what the agent exports through GetLayout on the
session bus, and what happened from the processes the stand-in copies are.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import agent_e2e  # noqa: E402
from agent_e2e import AGENT, ELLIPSIS, HINT, LAST_ACTIVE, check  # noqa: E402
from driver import run_steps  # noqa: E402
import pyatspi  # noqa: E402
from desktop import Accessible, DesktopError, MenuEntry, find_entry, run  # noqa: E402
import processes  # noqa: E402

from gi.repository import Gio, GLib  # noqa: E402

XFCONFD = ("/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd", "/usr/lib/xfce4/xfconf/xfconfd")
PANEL_DELAY = 5.0
AS_WAYLAND = os.environ.get("QV_E2E_AS_WAYLAND") == "1"
ALONGSIDE = "Open Alongside"

def panel_config(position, length, plugin, properties):
    """xfconf's "xfce4-panel" channel for one horizontal panel at `position` ("p=8;x=0;y=0" along
    the bottom left, "p=6;x=0;y=0" along the top) holding only `plugin`, with its properties."""
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value="true"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="{position}"/>
      <property name="length" type="uint" value="{length}"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="icon-size" type="uint" value="22"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="{plugin}">
{properties}
    </property>
  </property>
</channel>
"""


# One horizontal panel along the bottom left with only the status tray plugin in it.
PANEL_CONFIG = panel_config("p=8;x=0;y=0", 30, "systray",
                            '      <property name="square-icons" type="bool" value="true"/>')


def bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(service, path, interface, method, signature=None, values=()):
    parameters = GLib.Variant(signature, values) if signature else None
    reply = bus().call_sync(service, path, interface, method, parameters, None, Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()


def get_property(service, path, interface, name):
    return call(service, path, "org.freedesktop.DBus.Properties", "Get", "(ss)", (interface, name))[0]


class Panel:
    """xfce4-panel and its settings daemon, as our own children, in a folder of their own; its
    panels and plugins as `config` sets them out (xfconf's XML of the "xfce4-panel" channel)."""

    def __init__(self, config=PANEL_CONFIG):
        self.folder = tempfile.mkdtemp(prefix="qv-panel-")
        defaults = os.path.join(self.folder, "xdg", "xfce4", "panel")
        os.makedirs(defaults)
        with open(os.path.join(defaults, "default.xml"), "w") as file:
            file.write(config)
        self.environment = dict(os.environ)
        for key, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache"),
                         ("XDG_DATA_HOME", "data"), ("XDG_CONFIG_DIRS", "xdg")):
            self.environment[key] = os.path.join(self.folder, sub)
            os.makedirs(self.environment[key], exist_ok=True)
        # GTK's file access stays in the panel: with gvfs installed it would have the bus start
        # gvfsd, which outlives the panel and is no process of this test's to leave behind.
        self.environment["GIO_USE_VFS"] = "local"
        self.children = []

    def start(self):
        xfconfd = next(path for path in XFCONFD if os.access(path, os.X_OK))
        # Our own settings daemon first: one activated by the bus would read the real home.
        self.children.append(subprocess.Popen([xfconfd], env=self.environment, stdin=subprocess.DEVNULL,
                                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        end = time.monotonic() + 10
        while not name_has_owner("org.xfce.Xfconf"):
            if time.monotonic() > end:
                raise DesktopError("xfconfd did not take its bus name")
            time.sleep(0.05)
        self.children.append(subprocess.Popen(["xfce4-panel", "--disable-wm-check"], env=self.environment,
                                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                              stderr=subprocess.DEVNULL))

    def stop(self):
        for child in reversed(self.children):
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def name_has_owner(name):
    return call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner", "(s)",
                (name,))[0]


class PanelScenario(agent_e2e.Scenario):
    def __init__(self, args):
        super().__init__(args)
        # "_" marks a mnemonic in the panel's menus, "&" in the agent's own: both must read as written.
        self.profiles = ["work", "personal", "R&D", "a_b"]
        self.panel = Panel()
        self.item = None
        self.panel_menus = []
        self.icon_at = None
        pyatspi.Registry.registerEventListener(self._on_showing, "object:state-changed:showing")

    # -- the item on the bus ------------------------------------------------------------------------

    def registered_item(self):
        """The bus name of the agent's item as the panel's watcher lists it: the item registers
        by its path, so the watcher names it by the agent's connection (":1.42/StatusNotifierItem",
        or ":1.42@/StatusNotifierItem" in GNOME Shell)."""
        try:
            items = get_property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                 "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems")
        except GLib.Error:
            return None
        for item in items:
            name = re.split("[/@]", item, maxsplit=1)[0]
            try:
                pid = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixProcessID", "(s)", (name,))[0]
            except GLib.Error:
                continue  # gone meanwhile
            if pid == self.agent.pid:
                return name
        return None

    def item_property(self, name):
        return get_property(self.item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", name)

    def exported_lines(self):
        """The exported menu as (title, enabled, checked) lines, "-" for a separator, and the
        lines of each submenu by its title."""
        _, (_, _, children) = call(self.item, "/MenuBar", "com.canonical.dbusmenu", "GetLayout", "(iias)",
                                   (0, -1, []))

        def line(properties):
            if properties.get("type") == "separator":
                return "-"
            return (properties.get("label", ""), properties.get("enabled", True),
                    properties.get("toggle-state", 0) == 1)
        lines = [line(properties) for _, properties, _ in children]
        submenus = {properties.get("label"): [line(p) for _, p, _ in grandchildren]
                    for _, properties, grandchildren in children if properties.get("children-display") == "submenu"}
        return lines, submenus

    # -- the panel's drawing of the menu --------------------------------------------------------------

    def panel_app(self):
        return self.desktop.application("xfce4-panel")

    def panel_frame(self):
        """The panel's window on the screen: x, y, width, height."""
        def probe():
            app = self.panel_app()
            # The application's top-level windows: frames, or panels where the toolkit says so
            # (LXQt 2's panel on Qt 6).
            frames = [w for w in (app.children() if app else []) if w.role in ("frame", "panel") and w.showing]
            if not frames:
                return None
            extents = frames[0].node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            return (extents.x, extents.y, extents.width, extents.height) if extents.width > 0 else None
        return self.desktop.wait_for("the panel's window", probe, 15)

    def icon_centre(self):
        """Where the agent's icon is drawn in the panel: around the coloured dots of its image
        (the panel and the icon's shape are grey), so this also shows that the image is there.
        Found once, while a profile runs; the panel holds nothing else, so the place stays."""
        if self.icon_at:
            return self.icon_at
        x, y, width, height = self.panel_frame()

        def probe():
            raw = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "-depth", "8", "rgb:-"],
                                 capture_output=True, check=True).stdout
            coloured = []
            for i in range(0, min(len(raw), width * height * 3), 3):
                r, g, b = raw[i], raw[i + 1], raw[i + 2]
                if max(r, g, b) - min(r, g, b) > 40:
                    coloured.append(((i // 3) % width, (i // 3) // width))
            if not coloured:
                return None
            left = min(px for px, _ in coloured)
            # The icon is a square slot as high as the panel, its dots along the bottom.
            return x + left + height // 4, y + height // 2
        self.icon_at = self.desktop.wait_for("the agent's icon (its coloured dots) in the panel", probe, 15)
        return self.icon_at

    # The role of the panel's menus (a GTK menu's; Qt's are popup menus).
    MENU_ROLE = "menu"

    def _on_showing(self, event):
        # A GTK menu is nobody's child in the accessible tree: it is found as it shows.
        try:
            if event.detail1 == 1 and event.source.getRoleName() == self.MENU_ROLE:
                self.panel_menus.append(event.source)
        except Exception:  # an object that vanished while the event travelled
            pass

    def showing_menu(self):
        for node in reversed(self.panel_menus):
            try:
                menu = Accessible(node)
                if menu.showing and menu.children():
                    return menu
            except Exception:  # a menu the panel has destroyed since
                continue
        return None

    def open_panel_menu(self, button):
        self.desktop.wait_for("the panel's menu to be closed", lambda: self.showing_menu() is None, 5)
        self.panel_menus.clear()
        x, y = self.icon_centre()
        run("xdotool", "mousemove", str(x), str(y), "sleep", "0.1", "click", str(button))
        menu = self.desktop.wait_for(f"the panel's menu after a click with button {button}", self.showing_menu, 10)
        return [MenuEntry(child) for child in menu.children()]

    def open_panel_submenu(self, menu, title):
        self.panel_menus.clear()
        x, y = find_entry(menu, title).accessible.centre()
        run("xdotool", "mousemove", str(x), str(y), "sleep", "0.1", "click", "1")
        submenu = self.desktop.wait_for(f"the panel's submenu of {title!r}", self.showing_menu, 5)
        return [MenuEntry(child) for child in submenu.children()]

    def close_panel_menu(self):
        """Closes the open menu and any submenu of it."""
        run("xdotool", "key", "Escape", "key", "Escape", "key", "Escape")
        self.desktop.wait_for("the panel's menu to close", lambda: self.showing_menu() is None, 5)

    @staticmethod
    def shown_lines(menu):
        lines = []
        for entry in menu:
            lines.append("-" if entry.is_separator else (entry.title, entry.enabled, entry.checked))
        return lines

    def listed_profiles(self):
        """The profiles in the order the exported menu lists them: the store's, default first."""
        lines, _ = self.exported_lines()
        count = len(self.profiles) + 1
        listed = [line[0].removesuffix(LAST_ACTIVE).replace("__", "_") for line in lines[4:4 + count] if line != "-"]
        check(len(listed) == count and listed[0] == "default"
              and sorted(listed) == sorted(["default"] + self.profiles), f"the menu lists the profiles {listed}")
        return listed

    def expected_lines(self, running, last_active):
        names = self.listed_profiles()
        count = len(running)
        header = {0: "Claude not running", 1: "1 profile running"}.get(count, f"{count} profiles running")
        hint = "Open Alongside \u25b8 to open alongside" if AS_WAYLAND else HINT
        lines = [(header, False, False), "-", (hint, False, False), "-"]
        lines += [(name + (LAST_ACTIVE if name == last_active else ""), True, name in running) for name in names]
        lines += ["-", ("Manage Profiles" + ELLIPSIS, True, False), ("Close Profile", True, False)]
        submenus = {"Close Profile": [(name, True, False) for name in names if name in running]
                    or [("(none running)", False, False)]}
        if AS_WAYLAND:
            lines.append((ALONGSIDE, True, False))
            submenus[ALONGSIDE] = ([(name, True, False) for name in names if name not in running]
                                   or [("(none stopped)", False, False)])
        lines += ["-", ("About quillvesper", True, False), "-", ("Quit Claude", True, False),
                  ("Quit quillvesper", True, False)]
        return lines, submenus

    @staticmethod
    def as_labels(lines, escape):
        """Lines with each title as the export writes it ("_" doubled: a single one marks a
        mnemonic) or as GTK names the drawn item to the accessibility bus (without its "_"s,
        though it draws them)."""
        def label(title):
            return title.replace("_", "__") if escape else title.replace("_", "")
        return [line if line == "-" else (label(line[0]),) + tuple(line[1:]) for line in lines]

    def check_menus(self, running, last_active, screenshot=None):
        """The exported layout and the panel's drawing of it, both line for line as expected."""
        shown_expected, shown_submenus = self.expected_lines(running, last_active)
        expected = self.as_labels(shown_expected, escape=True)
        expected_submenus = {title: self.as_labels(lines, escape=True) for title, lines in shown_submenus.items()}
        # The exported menu follows live state by itself, a moment after the change.
        try:
            self.desktop.wait_for(f"the exported menu for {sorted(running)} running",
                                  lambda: self.exported_lines() == (expected, expected_submenus), 10)
        except DesktopError as error:
            raise DesktopError(f"{error}: it is {self.exported_lines()}, expected {(expected, expected_submenus)}")
        expected = self.as_labels(shown_expected, escape=False)
        expected_submenus = {title: self.as_labels(lines, escape=False) for title, lines in shown_submenus.items()}
        for button in (1, 3):
            menu = self.open_panel_menu(button)
            if screenshot and button == 1:
                self.desktop.screenshot(screenshot)
            shown = self.shown_lines(menu)
            check(shown == expected, f"after button {button} the panel shows\n  {shown}\nexpected\n  {expected}")
            if button == 1:
                keys = {e.title: e.key_binding for e in menu if not e.is_separator and e.key_binding}
                print(f"   key labels the panel offers: {keys}", flush=True)
            self.close_panel_menu()
        for title, expected_submenu in expected_submenus.items():
            submenu = self.open_panel_submenu(self.open_panel_menu(1), title)
            check(self.shown_lines(submenu) == expected_submenu,
                  f"the panel's {title} submenu shows {self.shown_lines(submenu)}, expected {expected_submenu}")
            self.close_panel_menu()

    def choose_in_panel(self, title, shift=False, then=None, submenu=None):
        """Chooses an item in the panel's menu (or in its submenu of that title); with Shift held
        until `then` has happened."""
        menu = self.open_panel_menu(1)
        if submenu:
            menu = self.open_panel_submenu(menu, submenu)
        x, y = find_entry(menu, title).accessible.centre()
        if not shift:
            run("xdotool", "mousemove", str(x), str(y), "sleep", "0.15", "click", "1")
            return then() if then else None
        run("xdotool", "mousemove", str(x), str(y), "sleep", "0.15", "keydown", "shift", "click", "1")
        try:
            # A person holds Shift until the click has done its work.
            return then() if then else None
        finally:
            run("xdotool", "keyup", "shift")

    # -- the scenario ---------------------------------------------------------------------------------

    def start_agent(self):
        if not AS_WAYLAND:
            return super().start_agent()
        # What the agent sees of a Wayland session; it still talks to the X server.
        saved = os.environ.get("XDG_SESSION_TYPE")
        os.environ["XDG_SESSION_TYPE"] = "wayland"
        try:
            return super().start_agent()
        finally:
            if saved is None:
                os.environ.pop("XDG_SESSION_TYPE")
            else:
                os.environ["XDG_SESSION_TYPE"] = saved

    def start_default_copy(self):
        environment = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"))
        environment.pop("CLAUDE_CONFIG_DIR", None)
        subprocess.Popen([self.claude], env=environment, cwd=self.home, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait_for_copies(["default"], "the default copy to start")

    def run(self):
        self.prepare_home()
        # One copy runs already, so the agent starts without its picker.
        self.start_default_copy()
        alongside = ("Open Alongside > personal, then > default, opens them beside work: three running" if AS_WAYLAND
                     else "Shift held while choosing personal and default opens them alongside: three running")
        run_steps([
            ("the agent starts with no tray anywhere and says so once",
             self.no_tray_alert, "the missing tray was not told once"),
            (f"a panel that starts {PANEL_DELAY:.0f} s after the agent gets its icon",
             self.late_panel, "the late panel did not get the agent's item as it should be"),
            ("either button shows the agent's menu; it matches the export, one running",
             self.menus_with_default, "the panel's menus do not show default running"),
            ("choosing stopped work in the panel's menu switches to it",
             self.panel_switches_to_work, "choosing work in the panel did not switch to it"),
            (alongside, self.two_alongside, "personal and default did not open beside work"),
            ("Quit Claude from the panel's menu: nothing runs",
             self.panel_quits_claude, "Quit Claude from the panel left a copy running"),
            ("Quit quillvesper from the panel's menu ends the agent",
             self.panel_quits_agent, "Quit quillvesper from the panel did not end the agent"),
        ])

    def no_tray_alert(self):
        self.started = time.monotonic()
        self.start_agent()
        alert = self.desktop.alert(AGENT, timeout=15)
        texts = [a.name for a in alert.descendants() if a.role == "label"]
        check("quillvesper can't show its icon" in texts, f"the alert shows {texts}")
        self.desktop.screenshot("01-no-tray-alert.png")
        self.desktop.key("Return")
        self.desktop.wait_for("the alert to close", lambda: self.desktop.no_alert(AGENT), 5)

    def late_panel(self):
        time.sleep(max(0.0, self.started + PANEL_DELAY - time.monotonic()))
        self.panel.start()
        self.item = self.desktop.wait_for("the agent's item to register with the panel", self.registered_item, 15)
        self.icon_centre()
        self.desktop.screenshot("02-panel-icon.png")
        check(self.item_property("ItemIsMenu") is True, "the item does not say it is a menu")
        widths = [width for width, _, _ in self.item_property("IconPixmap")]
        check(widths == [16, 22, 24, 32, 48], f"the icon's images are {widths} px wide")
        for width, height, pixels in self.item_property("IconPixmap"):
            check(height == width and len(pixels) == width * height * 4, f"a {width} px image of {len(pixels)} bytes")
            check(any(pixels[i] != 0 for i in range(0, len(pixels), 4)), f"the {width} px image is empty")
        # The program's name as the title, the running profile in the description (markup).
        title, description = self.item_property("ToolTip")[2:4]
        check((title, description) == ("quillvesper", "default"), f"the tooltip reads {title!r}, {description!r}")
        check(self.desktop.no_alert(AGENT), "the agent told again that there is no tray")

    def menus_with_default(self):
        self.check_menus(running={"default"}, last_active="default", screenshot="03-panel-menu-one-running.png")

    def panel_switches_to_work(self):
        copies = self.choose_in_panel("work", then=lambda: self.wait_for_copies(["work"], "default to quit, work to start"))
        self.check_started_as("work", copies["work"])

    def two_alongside(self):
        alongside = {"submenu": ALONGSIDE} if AS_WAYLAND else {"shift": True}
        copies = self.choose_in_panel("personal", **alongside,
                                      then=lambda: self.wait_for_copies(["work", "personal"], "personal beside work"))
        self.check_started_as("personal", copies["personal"])
        self.choose_in_panel("default", **alongside,
                             then=lambda: self.wait_for_copies(["work", "personal", "default"], "default beside"))
        self.check_menus(running={"work", "personal", "default"}, last_active="default",
                         screenshot="04-panel-menu-three-running.png")

    def panel_quits_claude(self):
        self.choose_in_panel("Quit Claude", then=lambda: self.wait_for_copies([], "every copy to quit"))
        self.check_menus(running=set(), last_active="default", screenshot="05-panel-menu-none-running.png")

    def panel_quits_agent(self):
        self.choose_in_panel("Quit quillvesper")
        try:
            status = self.agent.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise AssertionError("the agent did not end after Quit quillvesper")
        check(status == 0, f"the agent ended with status {status}")

    def describe(self):
        super().describe()
        app = self.panel_app()
        print(f"panel: {app and app.descendants()}")

    def finish(self):
        pyatspi.Registry.deregisterEventListener(self._on_showing, "object:state-changed:showing")
        # The panel before its settings daemon, and both before anything else ends: a panel
        # that outlived its daemon would have the bus start another, outside this test's care.
        try:
            self.panel.stop()
        finally:
            super().finish()


if __name__ == "__main__":
    sys.exit(agent_e2e.main(PanelScenario))
