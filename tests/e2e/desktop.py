"""Driving a tray agent on an X desktop as a person would, and reading back what it shows.

The pointer and keyboard go through xdotool; what menus and alerts show is read through the
accessibility bus (AT-SPI), never from pixels. Qt exposes a popup menu only through events
(popups are not children of the application), so open menus are caught as they become
showing; alerts and dialogs are windows of the application and are found by walking it.

The accessibility bus must exist before the agent starts, and the agent needs
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 to connect to it: `Desktop()` starts the bus, and
`Desktop.agent_environment()` adds the variable.
"""

import os
import subprocess
import time
import traceback

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Gio, GLib  # noqa: E402
import pyatspi  # noqa: E402


class DesktopError(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def step(text):
    print(f"-- {text}", flush=True)


def run_scenario(scenario, artifacts):
    """Runs scenario.run(), then always scenario.finish(). On a failure prints the trace, saves
    failure.png of the desktop and calls scenario.describe() (what the screen showed). Returns the
    exit status."""
    started = time.monotonic()
    try:
        scenario.run()
    except Exception:
        traceback.print_exc()
        scenario.desktop.screenshot("failure.png")
        scenario.describe()
        print(f"FAILED after {time.monotonic() - started:.1f} s; screenshots and logs in {artifacts}", flush=True)
        return 1
    finally:
        scenario.finish()
    print(f"PASSED in {time.monotonic() - started:.1f} s; screenshots in {artifacts}", flush=True)
    return 0


def run(*command, check=True, timeout=30):
    """A desktop tool's output; a tool that hangs (an X server that stopped answering) fails
    after the timeout instead of stalling its caller."""
    return subprocess.run(command, check=check, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          timeout=timeout).stdout


class Accessible:
    """A snapshot of one accessible object: what a screen reader would announce."""

    def __init__(self, node):
        self.node = node
        # Newer AT-SPI (Debian 13's) names the push button's role "button"; the tests use the older name.
        self.role = {"button": "push button"}.get(node.getRoleName(), node.getRoleName())
        self.name = node.name or ""
        self.description = node.description or ""
        self.states = {pyatspi.stateToString(s) for s in node.getState().getStates()}
        self.key_binding = ""
        try:
            # The binding of the item's own action, not that of moving the focus to it.
            action = node.queryAction()
            for i in range(action.nActions):
                if action.getName(i) != "SetFocus" and action.getKeyBinding(i):
                    self.key_binding = action.getKeyBinding(i)
                    break
        except NotImplementedError:
            pass

    @property
    def enabled(self):
        return "enabled" in self.states and "sensitive" in self.states

    @property
    def checked(self):
        return "checked" in self.states

    @property
    def showing(self):
        return "showing" in self.states

    def children(self):
        return [Accessible(child) for child in self.node if child is not None]

    def descendants(self):
        found = []
        for child in self.children():
            found.append(child)
            found.extend(child.descendants())
        return found

    def text(self):
        try:
            text = self.node.queryText()
            return text.getText(0, -1)
        except NotImplementedError:
            return self.name

    def centre(self):
        extents = self.node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if extents.width <= 0 or extents.height <= 0:
            raise DesktopError(f"{self.role} {self.name!r} has no place on the screen")
        return extents.x + extents.width // 2, extents.y + extents.height // 2

    def __repr__(self):
        flags = ",".join(sorted(s for s in self.states if s in ("enabled", "checked", "showing", "is default")))
        binding = f" [{self.key_binding}]" if self.key_binding else ""
        return f"<{self.role} {self.name!r} {flags}{binding}>"


class MenuEntry:
    """One line of a menu as a person sees it."""

    def __init__(self, accessible):
        self.accessible = accessible
        self.is_separator = accessible.role == "separator"
        self.title = accessible.name
        self.enabled = accessible.enabled
        self.checked = accessible.checked
        self.key_binding = accessible.key_binding
        self.submenu = None
        for child in accessible.children():
            if child.role in ("popup menu", "menu"):
                self.submenu = [MenuEntry(grandchild) for grandchild in child.children()]

    def __repr__(self):
        if self.is_separator:
            return "<---->"
        flags = ("on " if self.checked else "") + ("" if self.enabled else "disabled ")
        binding = f" [{self.key_binding}]" if self.key_binding else ""
        return f"<{flags}{self.title!r}{binding}>"


# Every wait below is for something that must happen; its bound only says how long a machine
# may take. Tests run side by side on busy machines (CI runs them on two cores), so the bounds
# written in the drivers are stretched by this factor. A run that works ends its waits at once.
WAIT_SCALE = 3.0

BUS_LAUNCHERS = ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher")


def _name_has_owner(name):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                          GLib.Variant("(s)", (name,)), None, Gio.DBusCallFlags.NONE, -1, None)
    return reply.unpack()[0]


def start_accessibility_bus():
    """Starts the accessibility bus as our own child, so that it ends with us; the agent looks
    for it when it starts. Without a launcher of our own, D-Bus activation starts one."""
    launcher = next((path for path in BUS_LAUNCHERS if os.access(path, os.X_OK)), None)
    if launcher is None or _name_has_owner("org.a11y.Bus"):
        return None
    process = subprocess.Popen([launcher, "--launch-immediately"], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    end = time.monotonic() + 10
    while not _name_has_owner("org.a11y.Bus"):
        if process.poll() is not None or time.monotonic() > end:
            raise DesktopError("the accessibility bus did not start")
        time.sleep(0.05)
    return process


class Desktop:
    def __init__(self, artifacts=None):
        self.artifacts = artifacts
        if artifacts:
            os.makedirs(artifacts, exist_ok=True)
        self._bus_launcher = start_accessibility_bus()
        pyatspi.Registry.getDesktop(0)
        self._popups = []
        self._listener = self._on_showing
        pyatspi.Registry.registerEventListener(self._listener, "object:state-changed:showing")

    @staticmethod
    def agent_environment(environment):
        environment = dict(environment)
        environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        environment["QT_ACCESSIBILITY"] = "1"
        return environment

    def close(self):
        """Ends the accessibility bus started here; the caller reaps what it leaves behind."""
        pyatspi.Registry.deregisterEventListener(self._listener, "object:state-changed:showing")
        if self._bus_launcher:
            self._bus_launcher.terminate()
            try:
                self._bus_launcher.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self._bus_launcher.kill()
                self._bus_launcher.wait()

    # -- waiting ------------------------------------------------------------------------------

    def _on_showing(self, event):
        try:
            if event.detail1 == 1 and event.source.getRoleName() == "popup menu":
                self._popups.append(event.source)
        except Exception:  # an object that vanished while the event travelled
            pass

    def pump(self, seconds=0.0):
        """Lets accessibility events arrive for the given time."""
        context = GLib.MainContext.default()
        end = time.monotonic() + seconds
        while True:
            while context.pending():
                context.iteration(False)
            if time.monotonic() >= end:
                return
            time.sleep(0.02)

    def wait_for(self, what, probe, timeout=10.0):
        """Calls probe until it returns something true; that is the result."""
        end = time.monotonic() + timeout * WAIT_SCALE
        last_error = None
        while True:
            self.pump()
            try:
                value = probe()
                if value:
                    return value
            except Exception as error:  # the tree may change under us
                last_error = error
            if time.monotonic() >= end:
                detail = f" (last error: {last_error})" if last_error else ""
                raise DesktopError(f"timed out waiting for {what}{detail}")
            time.sleep(0.05)

    # -- the application -------------------------------------------------------------------------

    def application(self, name):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == name:
                return Accessible(app)
        return None

    def windows(self, app_name):
        app = self.application(app_name)
        return app.children() if app else []

    def alert(self, app_name, timeout=10.0):
        """The agent's alert that is showing now."""
        def probe():
            for window in self.windows(app_name):
                if window.role in ("alert", "dialog") and window.showing:
                    return window
            return None
        return self.wait_for("an alert", probe, timeout)

    def no_alert(self, app_name):
        return not any(w.role in ("alert", "dialog") and w.showing for w in self.windows(app_name))

    # -- the tray --------------------------------------------------------------------------------

    def tray_icon_window(self, window_class, timeout=10.0):
        """The X window of the application's icon docked in the tray."""
        return self.wait_for(f"a tray icon of {window_class}",
                             lambda: next(iter(self.tray_icon_windows(window_class)), None), timeout)

    @staticmethod
    def tray_icon_windows(window_class):
        """The application's icons docked in the tray now: viewable windows embedded in another
        window (not a child of the root, like a tooltip or menu), and not managed by the window
        manager as a top-level window (which would carry WM_STATE)."""
        root = run("xwininfo", "-root").split("Window id: ")[1].split()[0]
        found = []
        for window in run("xdotool", "search", "--classname", window_class, check=False).split():
            info = run("xwininfo", "-children", "-id", window, check=False)
            parent = info.split("Parent window id: ")[1].split()[0] if "Parent window id: " in info else root
            if parent == root or "=" not in run("xprop", "-id", window, "_XEMBED_INFO", check=False):
                continue
            # A managed window's WM_STATE reads "window state: Normal" (no "=").
            if "window state:" in run("xprop", "-id", window, "WM_STATE", check=False):
                continue
            if "IsViewable" in run("xwininfo", "-id", window, check=False):
                found.append(window)
        return found

    def open_menu(self, tray_window, button=1, timeout=10.0):
        """Clicks the tray icon and returns the menu that opens."""
        self._popups.clear()
        self.click_tray(tray_window, button)
        return self.wait_for("the tray menu", self._showing_menu, timeout)

    @staticmethod
    def click_tray(tray_window, button=1):
        run("xdotool", "mousemove", "--window", tray_window, "10", "10", "click", str(button))

    def menu_after_alert(self, timeout=10.0):
        return self.wait_for("the tray menu", self._showing_menu, timeout)

    def _showing_menu(self):
        for popup in reversed(self._popups):
            menu = Accessible(popup)
            if menu.showing:
                return [MenuEntry(child) for child in menu.children()]
        return None

    def menu_is_open(self):
        self.pump(0.1)
        return self._showing_menu() is not None

    # -- pointer and keyboard -----------------------------------------------------------------------

    def click(self, accessible, shift=False):
        x, y = accessible.centre()
        run("xdotool", "mousemove", str(x), str(y))
        if accessible.role in ("menu item", "check menu item", "menu"):
            # A menu takes the click for the item under the pointer once it has made that item
            # its current one.
            self.wait_for(f"the pointer to rest on {accessible.name!r}",
                          lambda: "focused" in Accessible(accessible.node).states, 5)
        if shift:
            run("xdotool", "keydown", "shift", "click", "1", "keyup", "shift")
        else:
            run("xdotool", "click", "1")

    def choose(self, menu, title, shift=False):
        entry = find_entry(menu, title)
        self.click(entry.accessible, shift=shift)
        return entry

    def open_submenu(self, menu, title, timeout=5.0):
        entry = find_entry(menu, title)
        self._popups.clear()
        self.click(entry.accessible)
        return self.wait_for(f"the submenu of {title!r}", self._showing_menu, timeout)

    def key(self, *keys):
        run("xdotool", "key", "--clearmodifiers", *keys)

    def type(self, text):
        """Types the text into whatever has the keyboard focus, key by key."""
        run("xdotool", "type", "--clearmodifiers", "--delay", "30", text)

    def screenshot(self, name, around=None, scale=1):
        """The whole screen, or the part around an X window (with room above it for a tooltip)."""
        if not self.artifacts:
            return None
        path = os.path.join(self.artifacts, name)
        command = ["import", "-window", "root"]
        if around:
            x, y, width, height = window_geometry(around)
            screen_width, screen_height = window_geometry("root")[2:]
            left, top = max(0, x - 240), max(0, y - 80)
            right, bottom = min(screen_width, x + width + 40), min(screen_height, y + height + 8)
            command += ["-crop", f"{right - left}x{bottom - top}+{left}+{top}"]
        run(*command, path)
        if scale != 1:
            run("convert", path, "+repage", "-scale", f"{int(scale * 100)}%", path)
        return path

    def hover(self, window, app_name):
        """Rests the pointer on an X window until the application shows its tooltip."""
        run("xdotool", "mousemove", "--window", window, "10", "10", "mousemove_relative", "1", "0")
        self.wait_for(f"the tooltip of {app_name}",
                      lambda: any(w.role == "tool tip" and w.showing for w in self.windows(app_name)), 10)


def window_geometry(window):
    """Absolute x, y, width and height of an X window ("root" for the screen)."""
    info = run("xwininfo", "-root") if window == "root" else run("xwininfo", "-id", window)
    values = {}
    for line in info.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
            int(values["Width"]), int(values["Height"]))


def find_entry(menu, title):
    for entry in menu:
        if not entry.is_separator and entry.title == title:
            return entry
    raise DesktopError(f"no menu item {title!r} in {menu}")
