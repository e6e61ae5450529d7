#!/usr/bin/env python3
"""The agent's menu as LXQt's panel draws it: Debian's lxqt-panel with its status notifier
plugin (a StatusNotifierItem host that builds a Qt menu from the exported one), in LXQt's
own style (Fusion) and, where it is installed, in KDE's Breeze, while "default" runs and two
profiles are stopped.

    lxqt_panel_e2e.py --agent <quillvesper> --claude-program <stand-in> --install <install-layout.sh>
                      --artifacts <dir>

The panel's menu is opened with a real right click on the icon (a left click asks the agent
to show its own menu), read through the accessibility bus, and measured in a screenshot
(menu-<style>.png in the artifacts directory, and eight times as large): the running profile's
row shows a check mark and the stopped ones none, and "Manage Profiles…" shows its key.

Runs inside scripts/virtual-desktop.sh with QV_VIRTUAL_DESKTOP_TRAY=0, so that the panel
started here is the only tray.
"""

import collections
import glob
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import agent_e2e  # noqa: E402
from agent_e2e import ELLIPSIS, LAST_ACTIVE, check  # noqa: E402
from desktop import find_entry, run  # noqa: E402
from driver import run_steps  # noqa: E402
from panel_e2e import PanelScenario, name_has_owner  # noqa: E402
import processes  # noqa: E402

import pyatspi  # noqa: E402

# The plugins of the panel's Qt (5 for LXQt 1, 6 for LXQt 2): LXQt's platform theme, which sets
# the panel's style, and KDE's Breeze style.
LXQT_THEME = "/usr/lib/*/qt[56]/plugins/platformthemes/libqtlxqt.so"
BREEZE = "/usr/lib/*/qt[56]/plugins/styles/breeze*.so"
MANAGE = "Manage Profiles" + ELLIPSIS
# The menu's frame, left out of its rows.
BORDER = 2

# One panel along the bottom with only the status notifier plugin in it.
PANEL_CONFIG = """[General]
panels=panel1

[panel1]
plugins=statusnotifier
position=Bottom
alignment=-1
panelSize=32
iconSize=22
width=100
width-percent=true
desktop=0

[statusnotifier]
type=statusnotifier
"""


class LxqtPanel:
    """lxqt-panel as our own child, with a home and XDG folders of its own, its Qt menus in
    the given style (LXQt sets it through its platform theme, as an LXQt session does)."""

    def __init__(self, style):
        self.folder = tempfile.mkdtemp(prefix="qv-lxqt-panel-")
        self.environment = dict(os.environ)
        for key, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache"),
                         ("XDG_DATA_HOME", "data")):
            self.environment[key] = os.path.join(self.folder, sub)
            os.makedirs(self.environment[key], exist_ok=True)
        settings = os.path.join(self.folder, "config", "lxqt")
        os.makedirs(settings)
        with open(os.path.join(settings, "panel.conf"), "w") as file:
            file.write(PANEL_CONFIG)
        with open(os.path.join(settings, "lxqt.conf"), "w") as file:
            file.write(f"[Qt]\nstyle={style}\n")
        self.environment["QT_QPA_PLATFORMTHEME"] = "lxqt"
        # Its menus on the accessibility bus, as a screen reader would have them.
        self.environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.process = None

    def start(self):
        self.process = subprocess.Popen(["lxqt-panel"], env=self.environment, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        if self.process:
            processes.stop(self.process)
        shutil.rmtree(self.folder, ignore_errors=True)


def pixels_of(path):
    """The picture's pixels, row by row, as (r, g, b)."""
    size = run("identify", "-format", "%w %h", path).split()
    width, height = int(size[0]), int(size[1])
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return [[tuple(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)] for y in range(height)]


def ink(pixel, background):
    """Drawn on the menu: a pixel that stands out from its background."""
    return sum(abs(a - b) for a, b in zip(pixel, background)) > 90


def dark(pixel):
    return max(pixel) < 90


def runs(columns):
    """The runs of columns that hold ink (gaps of one column bridged): (first, last) pairs."""
    found = []
    for x, inked in enumerate(columns):
        if not inked:
            continue
        if found and x - found[-1][1] <= 2:
            found[-1] = (found[-1][0], x)
        else:
            found.append((x, x))
    return found


class LxqtPanelScenario(PanelScenario):
    # Qt's menus, found as they show (as GTK's are).
    MENU_ROLE = "popup menu"

    def __init__(self, args):
        super().__init__(args)
        self.profiles = ["work", "personal"]
        self.panel.stop()
        self.panel = None

    def panel_app(self):
        return self.desktop.application("lxqt-panel")

    def open_lxqt_menu(self):
        """The panel's own menu, opened by a right click on the icon: its entries, and where
        it is on the screen."""
        menu = self.open_panel_menu(3)
        extents = menu[0].accessible.node.parent.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return menu, (extents.x, extents.y, extents.width, extents.height)

    @staticmethod
    def place(entry, frame):
        """Where an entry's row is in the menu's picture, inside the menu's border: left, top,
        width, height."""
        extents = entry.accessible.node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return extents.x - frame[0] + BORDER, extents.y - frame[1], extents.width - 2 * BORDER, extents.height

    @staticmethod
    def row(pixels, place):
        left, top, width, height = place
        return [line[left:left + width] for line in pixels[top:top + height]]

    @staticmethod
    def marks(row, text_left, background):
        """What a row draws before its text, where a check mark goes: the dark pixels in the
        middle of the dot's colour (a tick drawn across it; the dot's own dark ring lies
        round the colour), and the pixels drawn left of the dot (a check box beside it)."""
        lead = [line[:text_left - 1] for line in row]
        found = runs([any(ink(line[x], background) for line in lead) for x in range(len(lead[0]))])
        if not found:
            return 0, 0
        dot_left, dot_right = found[-1]  # the dot (in its frame, if any), just before the text
        colour = [(x, y) for y, line in enumerate(lead) for x in range(dot_left, dot_right + 1)
                  if max(line[x]) - min(line[x]) > 50]
        tick = 0
        if colour:
            left, right = min(x for x, _ in colour), max(x for x, _ in colour)
            top, bottom = min(y for _, y in colour), max(y for _, y in colour)
            cx, cy, radius = (left + right) / 2, (top + bottom) / 2, (right - left + 1) / 2
            tick = sum(1 for y, line in enumerate(lead) for x, p in enumerate(line)
                       if dark(p) and (x - cx) ** 2 + (y - cy) ** 2 <= (0.6 * radius) ** 2)
        box = sum(1 for line in lead for p in line[:max(0, dot_left - 1)] if ink(p, background))
        return tick, box

    @staticmethod
    def right_part(row, background):
        """Drawn pixels in the right third of a row: where a key is written."""
        width = len(row[0])
        return sum(1 for line in row for p in line[width * 2 // 3:] if ink(p, background))

    def check_menu_drawing(self, style):
        menu, frame = self.open_lxqt_menu()
        name = f"menu-{style.lower()}.png"
        path = os.path.join(self.args.artifacts, name)
        x, y, width, height = frame
        run("import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage", path)
        run("convert", path, "-filter", "point", "-resize", "800%", path.replace(".png", "-x8.png"))
        running = find_entry(menu, "default" + LAST_ACTIVE)
        stopped = [find_entry(menu, "work"), find_entry(menu, "personal")]
        places = {e.title: self.place(e, frame) for e in menu if not e.is_separator}
        self.close_panel_menu()

        # What it draws. The labels all start where the one without an image or a check does.
        pixels = pixels_of(path)
        background = collections.Counter(p for line in pixels for p in line).most_common(1)[0][0]
        manage = self.row(pixels, places[MANAGE])
        text_left = min(x for line in manage for x, p in enumerate(line) if ink(p, background))
        marks = {e.title: self.marks(self.row(pixels, places[e.title]), text_left, background) for e in [running] + stopped}
        print(f"   {name}: (tick pixels inside the dot, check box pixels before it) {marks}", flush=True)
        if style == "Fusion":
            # The style draws a checked item's icon in place of the check mark: the tick is in the dot.
            shown = {title for title, (tick, _) in marks.items() if tick >= 4}
        else:
            # A check box beside a plain dot.
            shown = {title for title, (tick, box) in marks.items() if box >= 30}
            check(marks[running.title][0] == 0, f"in {style} the running profile's dot has a tick as well")
        check(shown == {running.title}, f"in {style} the rows shown with a check mark are {sorted(shown)}")
        keys = {title: self.right_part(self.row(pixels, places[title]), background)
                for title in (MANAGE, "About quillvesper")}
        print(f"   {name}: drawn pixels where a key is written {keys}", flush=True)
        check(keys[MANAGE] >= 20 and keys["About quillvesper"] == 0, f"in {style} the key of {MANAGE} is not drawn")

        # What the panel tells the accessibility bus.
        lines = [(e.title, e.checked, e.key_binding) for e in menu if not e.is_separator]
        print(f"   the panel's menu in {style}: {lines}", flush=True)
        check(running.checked and not any(e.checked for e in stopped), f"checked states in {lines}")
        check(find_entry(menu, MANAGE).key_binding == "Ctrl+,", f"the key of {MANAGE}: {lines}")

    def run(self):
        self.prepare_home()
        self.start_default_copy()
        check(glob.glob(LXQT_THEME), "LXQt's platform theme is not installed (scripts/install-deps.sh installs it)")
        styles = ["Fusion"] + (["Breeze"] if glob.glob(BREEZE) else [])
        if len(styles) == 1:
            print("   Breeze is not installed: the panel is tried in Fusion only", flush=True)
        run_steps([(f"LXQt's panel in {style}: the running profile checked, the key of {MANAGE} shown",
                    lambda style=style: self.panel_in(style), f"LXQt's panel in {style} drew the menu wrongly")
                   for style in styles])

    def panel_in(self, style):
        if self.panel:
            self.panel.stop()
        self.panel = LxqtPanel(style)
        self.panel.start()
        self.desktop.wait_for("the panel's status notifier watcher",
                              lambda: name_has_owner("org.kde.StatusNotifierWatcher"), 15)
        if self.agent is None:
            # After the panel: the agent finds its tray at once and says nothing.
            self.start_agent()
        self.item = self.desktop.wait_for("the agent's item to register with the panel", self.registered_item, 15)
        self.icon_at = None
        self.check_menu_drawing(style)

    def finish(self):
        pyatspi.Registry.deregisterEventListener(self._on_showing, "object:state-changed:showing")
        try:
            if self.panel:
                self.panel.stop()
        finally:
            agent_e2e.Scenario.finish(self)


if __name__ == "__main__":
    sys.exit(agent_e2e.main(LxqtPanelScenario))
