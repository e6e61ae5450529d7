#!/usr/bin/env python3
"""End-to-end: each profile's own identity on the desktop, with Debian's Chromium as Claude Desktop.

    identity_e2e.py --agent <quillvesper> --artifacts <dir> [--tasklist]

Runs inside scripts/virtual-desktop.sh: on X11 (icewm, whose task bar shows every window, and with
--tasklist an xfce4-panel along the top whose tasklist groups windows by class), or with
QV_VIRTUAL_DESKTOP_WM=sway or kwin on a Wayland session whose copies run as native Wayland windows
(the XWayland setting off). A fresh home holds Chromium laid out as a package of its own (started
directly, as Claude Desktop's package starts Electron, so that nothing but the agent sets its
identity), Claude Desktop's icon in the home's icon theme, and the profiles "work" and "client.b".
The agent writes an entry and a badged icon per profile; two running profiles show with their own
window class (X11) or app id (Wayland), each equal to its entry's; GLib's launching of an entry
starts its profile; deleting a profile removes its entry and icons; turning the option off in the
Settings tab removes them all and starts later copies with Chromium's own identity.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import agent_home  # noqa: E402
from desktop import Desktop, DesktopError, check, run, run_scenario, step  # noqa: E402
import processes  # noqa: E402

from gi.repository import Gio  # noqa: E402

AGENT = "quillvesper"
COMPOSITOR = os.environ.get("QV_COMPOSITOR", "")
OPTION = "Give each profile its own icon in the taskbar and dock"
IDS = agent_home.APPLICATION_IDS
CHROMIUM = "/usr/lib/chromium"
# Xfce's panel along the top with only a tasklist, which groups windows by their class.
TASKLIST_PROPERTIES = """      <property name="grouping" type="bool" value="true"/>
      <property name="show-labels" type="bool" value="true"/>"""


class Scenario:
    def __init__(self, args):
        self.args = args
        self.home = tempfile.mkdtemp(prefix="qv-identity-home-")
        self.desktop = Desktop(artifacts=args.artifacts)
        if COMPOSITOR:
            # XWayland's root window shows nothing of a Wayland session.
            self.desktop.screenshot = self.compositor_screenshot
        self.agent = None
        self.agent_stderr = None
        self.panel = None
        self.root = os.path.join(self.home, ".quillvesper")
        self.runtime = os.path.join(self.home, "run")
        self.data_home = os.path.join(self.home, ".local", "share")
        self.profiles = ["work", "client.b"]
        self.env = agent_home.environment(Desktop.agent_environment(os.environ), self.home, self.runtime)
        if os.environ.get("WAYLAND_DISPLAY"):
            # The compositor's socket lies in the session's runtime folder, not the home's.
            self.env["WAYLAND_DISPLAY"] = os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ["WAYLAND_DISPLAY"])
        self.system_share = self.env["XDG_DATA_DIRS"]
        self.claude = os.path.join(self.home, "opt", "claude-desktop", "claude-desktop")
        self.launcher = None

    # -- set-up -----------------------------------------------------------------------------------

    def install_chromium(self):
        """Chromium's program linked (or copied) into a folder of this home with everything beside
        it, and a launcher that replaces itself with it, adding what Chromium needs here: no
        sandbox as root, no first-run page, no network, a Wayland window where the session is one
        (as Electron chooses). Debian's own wrapper is not used: it sets CHROME_DESKTOP itself."""
        folder = os.path.dirname(self.claude)
        os.makedirs(folder)
        for name in os.listdir(CHROMIUM):
            target = os.path.join(folder, "claude-desktop" if name == "chromium" else name)
            if name == "chromium":
                try:
                    os.link(os.path.join(CHROMIUM, name), target)
                except OSError:
                    shutil.copy2(os.path.join(CHROMIUM, name), target)
            else:
                os.symlink(os.path.join(CHROMIUM, name), target)
        launcher = os.path.join(self.home, "opt", "bin", "claude-desktop")
        os.makedirs(os.path.dirname(launcher))
        with open(launcher, "w") as file:
            file.write("#!/bin/sh\n"
                       "if [ \"$(id -u)\" = 0 ]; then set -- --no-sandbox \"$@\"; fi\n"
                       "export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent NO_AT_BRIDGE=1\n"
                       f"exec '{self.claude}' --no-first-run --password-store=basic "
                       "--disable-background-networking --disable-component-update --disable-sync "
                       "--ozone-platform-hint=auto \"$@\"\n")
        os.chmod(launcher, 0o755)
        return launcher

    def install_icon_theme(self):
        """The hicolor theme's description, and Chromium's logo as Claude Desktop's icon."""
        theme = os.path.join(self.system_share, "icons", "hicolor")
        os.makedirs(theme)
        shutil.copy("/usr/share/icons/hicolor/index.theme", theme)
        for size in (48, 256):
            source = f"/usr/share/icons/hicolor/{size}x{size}/apps/chromium.png"
            if os.path.exists(source):
                folder = os.path.join(theme, f"{size}x{size}", "apps")
                os.makedirs(folder)
                shutil.copy(source, os.path.join(folder, "claude-desktop.png"))

    def write_profile(self, name):
        os.makedirs(self.root, exist_ok=True)
        with open(os.path.join(self.root, name + ".json"), "w") as file:
            json.dump({"paths": {"code": f"data/{name}/code", "desktop": f"data/{name}/app"}}, file)

    def prepare_home(self):
        launcher = self.launcher = self.install_chromium()
        self.install_icon_theme()
        for name in self.profiles:
            self.write_profile(name)
        os.makedirs(self.runtime, mode=0o700)
        defaults = {"ClaudeAppPath": {"type": "text", "value": launcher},
                    "AutomaticUpdateCheckEnabled": {"type": "bool", "value": False}}
        if COMPOSITOR:
            defaults["LaunchThroughXWayland"] = {"type": "bool", "value": False}
        path = os.path.join(self.home, ".config", "quillvesper", "defaults.json")
        os.makedirs(os.path.dirname(path))
        with open(path, "w") as file:
            json.dump(defaults, file)

    # -- reading back -----------------------------------------------------------------------------

    def entry(self, name):
        return os.path.join(self.data_home, "applications", IDS[name] + ".desktop")

    def icons(self, name):
        found = []
        for folder, _, files in os.walk(os.path.join(self.data_home, "icons")):
            found += [os.path.join(folder, f) for f in files if f == IDS[name] + ".png"]
        return sorted(found)

    def own_files(self):
        found = []
        for folder, _, files in os.walk(self.data_home):
            found += [os.path.join(folder, f) for f in files if f.startswith("quillvesper.claude-")]
        return sorted(found)

    def startup_class(self, name):
        info = Gio.DesktopAppInfo.new_from_filename(self.entry(name))
        return info.get_startup_wm_class() if info else None

    def copies(self):
        by_dir = {agent_home.app_dir(self.home, self.root, n): n for n in self.profiles}
        return {by_dir.get(c.user_data_dir, c.user_data_dir): c.pid
                for c in processes.claude_copies(self.claude, self.home)}

    def wait_for_copies(self, names, what):
        agent_home.wait_for_copies(self.desktop, self.copies, names, what, 30)

    def x11_class(self, pid):
        """The WM_CLASS class of the copy's normal window; None until it has one."""
        for window in run("xdotool", "search", "--all", "--pid", str(pid), "--name", ".", check=False).split():
            text = run("xprop", "-id", window, "WM_CLASS", "_NET_WM_WINDOW_TYPE", check=False)
            if "_NET_WM_WINDOW_TYPE_NORMAL" in text and "WM_CLASS(STRING) = " in text:
                line = next(l for l in text.splitlines() if l.startswith("WM_CLASS"))
                return line.split(" = ", 1)[1].split(", ")[1].strip('"')
        return None

    def normal_window(self, pid):
        for window in run("xdotool", "search", "--all", "--pid", str(pid), "--name", ".", check=False).split():
            if "_NET_WM_WINDOW_TYPE_NORMAL" in run("xprop", "-id", window, "_NET_WM_WINDOW_TYPE", check=False):
                return window
        return None

    def window_icon_pixel(self, pid, size, at):
        """The pixel at `at` of the window's icon of this size, as 0xAARRGGBB; None without one."""
        window = self.normal_window(pid)
        if not window:
            return None
        text = run("xprop", "-id", window, "-notype", "32c", "_NET_WM_ICON", check=False)
        values = [int(v) for v in text.split("=", 1)[1].replace(",", " ").split()] if "=" in text else []
        i = 0
        while i + 2 <= len(values):
            width, height = values[i], values[i + 1]
            if width == size and height == size:
                return values[i + 2 + at[1] * width + at[0]]
            i += 2 + width * height
        return None

    def entry_icon_pixel(self, name, size, at):
        """The same pixel of the profile's icon in the theme, as 0xAARRGGBB."""
        path = next(p for p in self.icons(name) if f"/{size}x{size}/" in p)
        r, g, b, a = (int(v) for v in run("convert", path, "-format",
                                          f"%[fx:int(255*p{{{at[0]},{at[1]}}}.r)],%[fx:int(255*p{{{at[0]},{at[1]}}}.g)],"
                                          f"%[fx:int(255*p{{{at[0]},{at[1]}}}.b)],%[fx:int(255*p{{{at[0]},{at[1]}}}.a)]",
                                          "info:").split(","))
        return (a << 24) | (r << 16) | (g << 8) | b

    def wayland_app_ids(self):
        """pid → app id of every native Wayland window the compositor lists."""
        if COMPOSITOR == "sway":
            tree = json.loads(run("swaymsg", "-t", "get_tree"))
            found, stack = {}, [tree]
            while stack:
                node = stack.pop()
                if node.get("shell") == "xdg_shell" and node.get("pid"):
                    found[node["pid"]] = node.get("app_id")
                stack += node.get("nodes", []) + node.get("floating_nodes", [])
            return found
        return self.kwin_windows()

    def kwin_windows(self):
        """KWin's own list of its windows, read by a script it runs: pid → desktop file name (the
        app id of a Wayland window) of a window of each process."""
        # The compositor may run as another user: the script lies where that user can read it.
        descriptor, script = tempfile.mkstemp(prefix="qv-kwin-windows-", suffix=".js")
        os.fchmod(descriptor, 0o644)
        with os.fdopen(descriptor, "w") as file:
            # KWin 5's engine takes no for-of loop; its list is clientList, KWin 6's windowList.
            file.write("var list = (workspace.windowList || workspace.clientList).call(workspace);\n"
                       "var found = {};\n"
                       "for (var i = 0; i < list.length; ++i)\n"
                       "    if (list[i].pid) found[list[i].pid] = list[i].desktopFileName;\n"
                       f"callDBus('org.qv.Identity', '/', 'org.qv.Identity', 'take', JSON.stringify(found));\n")
        try:
            listed = _kwin_script_result(script)
        finally:
            os.remove(script)
        return {int(pid): app_id for pid, app_id in json.loads(listed or "{}").items()}

    def check_entries(self):
        for name in self.profiles:
            entry = self.entry(name)
            self.desktop.wait_for(f"the entry of {name}", lambda: os.path.exists(entry) and self.icons(name), 15)
            complaints = subprocess.run(["desktop-file-validate", entry], stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True).stdout
            check(complaints == "", f"{entry}: {complaints}")
            info = Gio.DesktopAppInfo.new_from_filename(entry)
            check(info.get_name() == f"Claude Desktop ({name})", f"{entry} is named {info.get_name()!r}")
            check(self.startup_class(name) == IDS[name], f"{entry}: StartupWMClass {self.startup_class(name)!r}")
        check(not any("default" in os.path.basename(f) for f in self.own_files()), f"files: {self.own_files()}")

    def open_settings_tab(self):
        self.command()  # a second start opens the running agent's Manage window
        def tab():
            for window in self.desktop.windows(AGENT):
                for item in window.descendants():
                    if item.role == "page tab" and item.name == "Settings":
                        return item
            return None
        self.press(self.desktop.wait_for("the Settings tab", tab))

        return self.desktop.wait_for("the identity option", self.open_option)

    def open_option(self):
        """The option's check box where the Settings tab shows it, or None."""
        for window in self.desktop.windows(AGENT):
            for item in window.descendants():
                if item.role == "check box" and item.name == OPTION and item.showing:
                    return item
        return None

    def press(self, accessible):
        """A click as a person gives it on X11. On a Wayland session the compositor need not pass
        the X server's own test input on to an XWayland window that is not active, so the
        control's own action does what the click would."""
        if not COMPOSITOR:
            return self.desktop.click(accessible)
        action = accessible.node.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        chosen = next((n for n in ("Press", "Toggle", "Click", "click", "press") if n in names), None)
        check(chosen is not None, f"{accessible} offers no action to press it: {names}")
        action.doAction(names.index(chosen))

    def command(self, *arguments):
        result = subprocess.run([self.args.agent, *arguments], env=self.env, cwd=self.home,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
        check(result.returncode == 0, f"quillvesper {' '.join(arguments)}: {result.returncode} {result.stderr!r}")

    # -- the scenario -----------------------------------------------------------------------------

    def run(self):
        self.prepare_home()
        if self.args.tasklist:
            from panel_e2e import Panel, panel_config
            self.panel = Panel(panel_config("p=6;x=0;y=0", 100, "tasklist", TASKLIST_PROPERTIES))
            self.panel.start()

        step("a command without the agent starts work with its identity; the agent, started then, asks nothing")
        self.command("--alongside", "work")
        self.wait_for_copies({"work"}, "work to run")

        step("the agent writes a valid entry and a badged icon per profile, none for default")
        self.agent_stderr = open(os.path.join(self.args.artifacts, "agent-stderr.txt"), "w")
        self.agent = subprocess.Popen([self.args.agent], env=self.env, cwd=self.home, stdin=subprocess.DEVNULL,
                                      stderr=self.agent_stderr)
        self.check_entries()
        sizes = {os.path.basename(os.path.dirname(os.path.dirname(p))) for p in self.icons("work")}
        check({"16x16", "48x48", "256x256"} <= sizes, f"icon sizes: {sorted(sizes)}")

        step("two running profiles: each window carries its own profile's identity")
        self.command("--alongside", "client.b")
        self.wait_for_copies({"work", "client.b"}, "work and client.b to run")
        copies = self.copies()
        if COMPOSITOR:
            ids = self.desktop.wait_for("both copies' Wayland windows", lambda: (lambda found: found if all(
                copies[n] in found for n in copies) else None)(self.wayland_app_ids()), 30)
            print(f"app ids: { {n: ids[p] for n, p in copies.items()} }", flush=True)
            for name, pid in copies.items():
                check(ids[pid] == IDS[name], f"{name}'s window has the app id {ids[pid]!r}, not {IDS[name]!r}")
                check(os.path.basename(self.entry(name)) == ids[pid] + ".desktop", f"{name}: entry and app id differ")
        else:
            classes = {n: self.desktop.wait_for(f"{n}'s window", lambda p=p: self.x11_class(p), 30)
                       for n, p in copies.items()}
            for name, window_class in classes.items():
                check(window_class == self.startup_class(name),
                      f"{name}'s window has the class {window_class!r}, its entry {self.startup_class(name)!r}")
            print(f"window classes: {classes}", flush=True)
            check(len(set(classes.values())) == 2, f"classes: {classes}")
            # The taskbar shows a window's own icon: each window's is its profile's badged icon.
            for name, pid in copies.items():
                expected = self.entry_icon_pixel(name, 32, (24, 24))
                self.desktop.wait_for(f"{name}'s window to show its badged icon ({expected})",
                                      lambda n=name, p=pid, e=expected: self.window_icon_pixel(p, 32, (24, 24)) == e, 15)
            self.desktop.screenshot("taskbar.png")
            shot_width, shot_height = (int(v) for v in run("xwininfo", "-root").split("geometry ")[1].split("+")[0]
                                       .split("x"))
            run("convert", os.path.join(self.args.artifacts, "taskbar.png"), "-crop",
                f"{shot_width}x60+0+{shot_height - 60}", "+repage", os.path.join(self.args.artifacts, "taskbar-strip.png"))

        step("gio launch of a profile's entry starts that profile")
        self.command("--close", "work")
        self.wait_for_copies({"client.b"}, "work to quit")
        gio = subprocess.run(["gio", "launch", self.entry("work")], env=self.env, capture_output=True, text=True,
                             timeout=30)
        check(gio.returncode == 0, f"gio launch: {gio.stderr!r}")
        self.wait_for_copies({"work", "client.b"}, "the entry to start work beside client.b")

        step("deleting a profile removes its entry and icons")
        self.command("--close", "client.b")
        self.wait_for_copies({"work"}, "client.b to quit")
        os.remove(os.path.join(self.root, "client.b.json"))
        self.profiles.remove("client.b")
        self.command("--list")
        # Any command reconciles; work's window would cover the Manage window later.
        self.command("--close", "work")
        self.desktop.wait_for("client.b's files to go", lambda: not self.icons("client.b") and not os.path.exists(
            os.path.join(self.data_home, "applications", IDS["client.b"] + ".desktop")), 15)
        check(os.path.exists(self.entry("work")) and self.icons("work"), f"work's files: {self.own_files()}")
        self.wait_for_copies(set(), "work to quit")

        step("the option off: the entries and icons go, and a later copy starts untouched")
        option = self.open_settings_tab()
        check(option.checked, "the option is off by default")
        self.desktop.screenshot("settings.png")
        self.press(option)
        self.desktop.wait_for("the option to be off", lambda: not self.open_option().checked, 10)
        self.desktop.wait_for("every entry and icon to go", lambda: not self.own_files(), 15)
        self.desktop.key("alt+F4")
        self.command("--alongside", "work")
        self.wait_for_copies({"work"}, "work to start again")
        untouched = self.identity_of(self.copies()["work"])
        print(f"untouched: {untouched!r}", flush=True)
        check(not untouched.startswith("quillvesper."), f"work's copy has the identity {untouched!r}")
        self.command("--close", "work")
        self.wait_for_copies(set(), "work to quit")

        step("a copy started outside the agent shows as the untouched install does")
        outside = subprocess.Popen([self.launcher, "--user-data-dir=" + agent_home.app_dir(self.home, self.root, "work")],
                                   env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.wait_for_copies({"work"}, "the copy started outside the agent")
        check(self.identity_of(outside.pid) == untouched,
              f"outside the agent: {self.identity_of(outside.pid)!r}, the agent's untouched copy: {untouched!r}")
        self.command("--close", "work")
        self.wait_for_copies(set(), "work to quit")
        outside.wait(timeout=30)

    def identity_of(self, pid):
        """The app id (Wayland) or window class (X11) of the copy's window, once it has one."""
        if COMPOSITOR:
            return self.desktop.wait_for(f"the Wayland window of {pid}", lambda: self.wayland_app_ids().get(pid), 30)
        return self.desktop.wait_for(f"the window of {pid}", lambda: self.x11_class(pid), 30)

    def compositor_screenshot(self, name, **_):
        if COMPOSITOR != "sway":
            return None
        path = os.path.join(self.args.artifacts, name)
        run("grim", path)
        return path

    def describe(self):
        print(f"copies: {self.copies()}; {len(self.own_files())} entries and icons", flush=True)
        print(subprocess.run([self.args.agent, "--list"], env=self.env, capture_output=True, text=True).stdout)
        for copy in processes.claude_copies(self.claude, self.home):
            print(f"{copy.pid}: {copy.arguments}", flush=True)
        if COMPOSITOR:
            print(f"the compositor's windows: {self.wayland_app_ids()}", flush=True)
        for window in self.desktop.windows(AGENT):
            controls = [(a.role, a.name, a.showing) for a in window.descendants() if a.role in ("check box", "page tab")]
            print(f"{window.role} {window.name!r}: {controls}", flush=True)

    def finish(self):
        if self.panel:
            self.panel.stop()
        agent_home.tear_down(self.home, self.agent, self.agent_stderr, self.desktop)


def _kwin_script_result(script):
    """Runs a KWin script that sends its result to a D-Bus object of this process, and returns
    the text it sent."""
    from gi.repository import GLib
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    node = Gio.DBusNodeInfo.new_for_xml(
        "<node><interface name='org.qv.Identity'><method name='take'><arg type='s' direction='in'/></method>"
        "</interface></node>")
    result = []

    def call(_connection, _sender, _path, _interface, _method, parameters, invocation):
        result.append(parameters.unpack()[0])
        invocation.return_value(None)
    owner = Gio.bus_own_name_on_connection(bus, "org.qv.Identity", Gio.BusNameOwnerFlags.NONE, None, None)
    registration = bus.register_object("/", node.interfaces[0], call, None, None)
    try:
        scripting = Gio.DBusProxy.new_sync(bus, Gio.DBusProxyFlags.NONE, None, "org.kde.KWin", "/Scripting",
                                           "org.kde.kwin.Scripting", None)
        number = scripting.call_sync("loadScript", GLib.Variant("(ss)", (script, "qv-identity")),
                                     Gio.DBusCallFlags.NONE, 10000, None).unpack()[0]
        # KWin 5 names a loaded script /<number>, KWin 6 /Scripting/Script<number>.
        for path in (f"/Scripting/Script{number}", f"/{number}"):
            try:
                bus.call_sync("org.kde.KWin", path, "org.kde.kwin.Script", "run", None, None,
                              Gio.DBusCallFlags.NONE, 10000, None)
                break
            except GLib.Error:
                continue
        context = GLib.MainContext.default()
        import time
        end = time.monotonic() + 10
        while not result and time.monotonic() < end:
            context.iteration(True) if context.pending() else time.sleep(0.02)
        scripting.call_sync("unloadScript", GLib.Variant("(s)", ("qv-identity",)), Gio.DBusCallFlags.NONE, 10000, None)
    finally:
        bus.unregister_object(registration)
        Gio.bus_unown_name(owner)
    return result[0] if result else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--agent", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--tasklist", action="store_true")
    args = parser.parse_args()
    args.agent = os.path.abspath(args.agent)
    shutil.rmtree(args.artifacts, ignore_errors=True)
    os.makedirs(args.artifacts)
    processes.become_subreaper()
    return run_scenario(Scenario(args), args.artifacts)


if __name__ == "__main__":
    sys.exit(main())
