#!/usr/bin/env python3
"""The agent's icon as a real panel shows it: Xfce's panel with its status tray (a
StatusNotifierItem host) at icon sizes 16, 22 and 24 px, dark and light, while two profiles
run. Each look is kept as a screenshot of the panel, as it is and eight times as large
(panel-<size>px-<dark|light>.png and ...-x8.png in the artifacts directory), and measured:
the icon spans most of its slot, and the running profiles' two dots show in their colours.

    tray_panel_e2e.py --agent <quillvesper> --claude-program <stand-in> --install <install-layout.sh>
                      --artifacts <dir>

Runs inside scripts/virtual-desktop.sh with QV_VIRTUAL_DESKTOP_TRAY=0, so that the panel
started here is the only tray.
"""

import collections
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import agent_e2e  # noqa: E402
from agent_e2e import check  # noqa: E402
from driver import run_steps  # noqa: E402
from panel_e2e import PANEL_CONFIG, Panel, PanelScenario  # noqa: E402

SIZES = (16, 22, 24)


def configured(size, dark):
    config = PANEL_CONFIG.replace('"dark-mode" type="bool" value="true"',
                                  f'"dark-mode" type="bool" value="{"true" if dark else "false"}"')
    config = config.replace('"icon-size" type="uint" value="22"', f'"icon-size" type="uint" value="{size}"')
    config = config.replace('"size" type="uint" value="32"', f'"size" type="uint" value="{size + 8}"')
    # The status tray's own largest icon size, which it otherwise picks itself.
    return config.replace('<property name="square-icons" type="bool" value="true"/>',
                          '<property name="square-icons" type="bool" value="true"/>\n'
                          f'      <property name="icon-size" type="int" value="{size}"/>')


def pixels_of(x, y, width, height):
    raw = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "-depth", "8", "rgb:-"],
                         capture_output=True, check=True).stdout
    return [tuple(raw[i:i + 3]) for i in range(0, min(len(raw), width * height * 3), 3)]


class TrayPanelScenario(PanelScenario):
    def __init__(self, args):
        super().__init__(args)
        self.profiles = ["work"]

    def start_work_copy(self):
        environment = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                           CLAUDE_CONFIG_DIR=self.code_dir("work"))
        subprocess.Popen([self.claude, f"--user-data-dir={self.app_dir('work')}"], env=environment, cwd=self.home,
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def new_panel(self, size, dark):
        self.panel.stop()
        self.panel = Panel()
        with open(os.path.join(self.panel.folder, "xdg", "xfce4", "panel", "default.xml"), "w") as file:
            file.write(configured(size, dark))
        self.panel.start()
        self.icon_at = None

    def look(self, size, dark):
        """The panel's picture, once the agent's item is in it with both dots drawn; what it
        shows of the icon, measured."""
        shade = "dark" if dark else "light"
        x, y, width, height = self.panel_frame()

        def probe():
            pixels = pixels_of(x, y, width, height)
            background = collections.Counter(pixels).most_common(1)[0][0]
            # The dots: strongly coloured pixels, in two hues.
            coloured = [(i % width, i // width, p) for i, p in enumerate(pixels) if max(p) - min(p) > 60]
            hues = {max(range(3), key=lambda c: p[c]) for _, _, p in coloured}
            if len(coloured) < 4 or len(hues) < 2:
                return None
            return pixels, background, coloured
        pixels, background, coloured = self.desktop.wait_for(f"the icon with two dots on the {shade} {size} px panel",
                                                             probe, 15)
        name = f"panel-{size}px-{shade}.png"
        path = os.path.join(self.args.artifacts, name)
        subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage", path], check=True)
        subprocess.run(["convert", path, "-filter", "point", "-resize", "800%",
                        os.path.join(self.args.artifacts, name.replace(".png", "-x8.png"))], check=True)
        # The icon: what differs from the panel, around the dots.
        left = min(px for px, _, _ in coloured) - size
        right = max(px for px, _, _ in coloured) + 2
        # (The panel's own border lines along its top and bottom are not the icon.)
        drawn = [(i % width, i // width) for i, p in enumerate(pixels)
                 if left <= i % width <= right and 2 <= i // width < height - 2
                 and sum(abs(a - b) for a, b in zip(p, background)) > 90]
        top, bottom = min(py for _, py in drawn), max(py for _, py in drawn)
        print(f"   {size} px, {shade} panel (background #{bytes(background).hex()}): the icon is drawn "
              f"{bottom - top + 1} px high, its dots cover {len(coloured)} px; {name}", flush=True)
        check(bottom - top + 1 >= 0.8 * size, f"the icon is only {bottom - top + 1} px high in a {size} px slot")
        check(len(coloured) >= 2 * (size // 5) ** 2 // 2, f"the dots cover only {len(coloured)} px")

    def run(self):
        self.prepare_home()
        self.start_default_copy()
        self.start_work_copy()
        self.wait_for_copies(["default", "work"], "the two copies to start")
        run_steps([(f"a {'dark' if dark else 'light'} panel with {size} px icons",
                    lambda size=size, dark=dark: self.panel_with(size, dark),
                    "the agent's icon does not fit the panel's size and colours")
                   for dark in (True, False) for size in SIZES])

    def panel_with(self, size, dark):
        self.new_panel(size, dark)
        if self.agent is None:
            # After the panel: the agent finds its tray at once and says nothing.
            self.start_agent()
        self.item = self.desktop.wait_for("the agent's item to register with the panel", self.registered_item, 15)
        self.look(size, dark)


if __name__ == "__main__":
    sys.exit(agent_e2e.main(TrayPanelScenario))
