#!/usr/bin/env python3
"""End-to-end: the built agent on a virtual desktop, with the stand-in as Claude Desktop,
driven through its tray icon and menu as a person would.

    agent_e2e.py --agent <quillvesper> --claude-program <stand-in> --install <install-layout.sh>
                 --artifacts <dir>

The stand-in is laid out as Claude Desktop's official package in the test's home and
remembered as the user's choice.

Runs inside scripts/virtual-desktop.sh (DISPLAY and a session bus set). What the menu and the
alerts show is read through the accessibility bus; what happened is read from the processes
and from the record each stand-in copy writes into its data directory. Screenshots of the
tray, the open menus and the alerts, and the agent's standard error (agent-stderr.txt), are left
in the artifacts directory.
"""

import json
import os
import re
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import agent_home  # noqa: E402
from desktop import Desktop, DesktopError, check, find_entry, run, run_scenario, window_geometry  # noqa: E402
import driver  # noqa: E402
from driver import run_steps  # noqa: E402
import processes  # noqa: E402
import standin  # noqa: E402

AGENT = "quillvesper"
HINT = "\u21e7-click to open alongside"
LAST_ACTIVE = "  \u21c6"
ELLIPSIS = "\u2026"
BUTTON = ("push button",)
FIELD = ("text", "entry")


class Scenario:
    def __init__(self, args):
        self.args = args
        self.home = tempfile.mkdtemp(prefix="qv-e2e-home-")
        self.claude = None  # the program of the installed stand-in
        self.desktop = Desktop(artifacts=args.artifacts)
        self.agent = None
        self.agent_stderr = None
        self.root = os.path.join(self.home, ".quillvesper")
        # Names with "&", which toolkits read as a mnemonic marker, must show as written.
        self.profiles = ["work", "personal", "R&D", "a&&b", "&"]

    # -- set-up -----------------------------------------------------------------------------------

    def write_profile(self, name, code, desktop):
        os.makedirs(self.root, exist_ok=True)
        with open(os.path.join(self.root, name + ".json"), "w") as file:
            json.dump({"paths": {"code": code, "desktop": desktop}}, file)

    def code_dir(self, name):
        if name == "default":
            return os.path.join(self.home, ".claude")
        return os.path.join(self.root, "data", name, "code")

    def app_dir(self, name):
        return agent_home.app_dir(self.home, self.root, name)

    def prepare_home(self):
        # A copy of its own, not a link: the agent recognises copies by their executable's
        # real path, and other tests may run the stand-in from the build tree meanwhile.
        self.claude = standin.install_package(self.args.install, self.args.claude_program, self.home)
        for name in self.profiles:
            self.write_profile(name, f"data/{name}/code", f"data/{name}/app")

    def agent_environment(self):
        """What the agent and its commands run with: the private home."""
        environment = Desktop.agent_environment(os.environ)
        environment["HOME"] = self.home
        environment["XDG_CONFIG_HOME"] = os.path.join(self.home, ".config")
        environment.pop("CLAUDE_CONFIG_DIR", None)
        return environment

    def start_agent(self):
        # The agent's own standard error stays beside the screenshots.
        self.agent_stderr = open(os.path.join(self.args.artifacts, "agent-stderr.txt"), "w")
        # The usual umask, which lets everyone read a folder made without a mode of its own.
        self.agent = subprocess.Popen([self.args.agent], env=self.agent_environment(), cwd=self.home,
                                      stdin=subprocess.DEVNULL, stderr=self.agent_stderr,
                                      preexec_fn=lambda: os.umask(0o022))

    # -- reading back -----------------------------------------------------------------------------

    def copies(self):
        """Running copies by profile name (a copy without --user-data-dir= is "default")."""
        by_dir = {self.app_dir(n): n for n in ["default"] + self.profiles}
        found = {}
        for copy in processes.claude_copies(self.claude, self.home):
            name = "default" if copy.user_data_dir is None else by_dir.get(copy.user_data_dir, copy.user_data_dir)
            found[name] = copy
        return found

    def wait_for_copies(self, names, what):
        names = set(names)

        def probe():
            copies = self.copies()
            return (copies,) if set(copies) == names else None
        try:
            return self.desktop.wait_for(what, probe, 10)[0]
        except DesktopError as error:
            raise DesktopError(f"{error}; running: {self.copies()}") from None

    def record(self, name):
        with open(os.path.join(self.app_dir(name), "standin.json")) as file:
            return json.load(file)

    def record_or_reason(self, name):
        """The record, or why there is none, for a failure's message."""
        try:
            return self.record(name)
        except (OSError, ValueError) as error:
            return repr(error)

    def check_window_class(self, name):
        """The copy's window carries its profile's identity, as Chromium and Electron would give
        it: "default" Claude Desktop's own, any other profile its application id."""
        def window_class():
            window = self.record(name).get("window")
            text = run("xprop", "-id", str(window), "WM_CLASS", check=False) if window else ""
            return text.partition(" = ")[2].strip() or None
        found = self.desktop.wait_for(f"{name}'s window class", window_class)
        expected = ('"com.anthropic.claude", "com.anthropic.Claude"' if name == "default" else
                    f'"{agent_home.APPLICATION_IDS[name]}", "{agent_home.APPLICATION_IDS[name]}"')
        check(found == expected, f"{name}'s window has the class {found}, not {expected}")

    def check_started_as(self, name, copy):
        """The copy got exactly the profile's argument and environment, and says so itself."""
        try:
            record = self.desktop.wait_for(f"the record of {name}",
                                           lambda: (lambda r: r if r["pid"] == copy.pid else None)(self.record(name)))
        except DesktopError as error:
            raise DesktopError(f"{error}; {copy} (parent {processes.parent(copy.pid)}) never wrote it, "
                               f"the record is {self.record_or_reason(name)}") from None
        # The process's own environment, while it still shows it; the record says what the copy
        # was given in any case.
        environment = None if copy.rewritten else copy.environment
        if name == "default":
            check(copy.arguments[1:] == [], f"default was started with arguments {copy.arguments[1:]}")
            check(environment is None or "CLAUDE_CONFIG_DIR" not in environment, "default was given CLAUDE_CONFIG_DIR")
            check(record["arguments"] == [] and record["claudeConfigDir"] is None, f"default's record: {record}")
        else:
            expected = [f"--user-data-dir={self.app_dir(name)}", agent_home.class_argument(name)]
            check(copy.arguments[1:] == expected, f"{name} was started with {copy.arguments[1:]}, not {expected}")
            check(environment is None or environment.get("CLAUDE_CONFIG_DIR") == self.code_dir(name),
                  f"{name} has CLAUDE_CONFIG_DIR={environment and environment.get('CLAUDE_CONFIG_DIR')}")
            check(record["arguments"] == expected, f"{name}'s record shows arguments {record['arguments']}")
            check(record["claudeConfigDir"] == self.code_dir(name), f"{name}'s record: {record}")
            check(os.path.isdir(self.code_dir(name)), f"{name}'s Claude Code directory was not created")
            # Its sign-ins and settings are the user's alone, and so is every folder made for them.
            private = [self.root, os.path.join(self.root, "data"), os.path.dirname(self.app_dir(name)),
                       self.app_dir(name), self.code_dir(name)]
            modes = {folder: oct(os.stat(folder).st_mode & 0o777) for folder in private}
            check(all(mode == oct(0o700) for mode in modes.values()), f"{name}'s folders: {modes}")
        check(record["stdoutIsNullDevice"], f"{name}'s output is not discarded")
        check(record["stderrIsPipe"], f"{name}'s standard error is not kept for the agent")

    def tray(self):
        return self.desktop.tray_icon_window(AGENT)

    def open_menu(self):
        return self.desktop.open_menu(self.tray())

    def close_menu(self):
        self.desktop.key("Escape")
        self.desktop.wait_for("the menu to close", lambda: not self.desktop.menu_is_open(), 5)

    def check_menu(self, menu, running, last_active):
        """The whole menu, line by line, for the given running profiles."""
        names = ["default"] + self.profiles
        count = len(running)
        header = {0: "Claude not running", 1: "1 profile running"}.get(count, f"{count} profiles running")
        lines = [(e.title, e.enabled, e.checked, e.key_binding) if not e.is_separator else "-" for e in menu]
        expected = [(header, False, False, ""), "-", (HINT, False, False, ""), "-"]
        # Profiles follow the store's order: default first, then the files as listed.
        profile_lines = lines[4:4 + len(names)]
        listed = [title.removesuffix(LAST_ACTIVE) for title, *_ in profile_lines]
        check(listed[0] == "default" and sorted(listed) == sorted(names), f"profile items {listed}")
        for name in listed:
            title = name + LAST_ACTIVE if name == last_active else name
            expected.append((title, True, name in running, ""))
        expected += ["-", ("Manage Profiles" + ELLIPSIS, True, False, "Ctrl+,"),
                     ("Close Profile", True, False, ""),
                     "-", ("About quillvesper", True, False, ""), "-", ("Quit Claude", True, False, ""),
                     ("Quit quillvesper", True, False, "Ctrl+Q")]
        check(lines == expected, f"the menu shows\n  {lines}\nexpected\n  {expected}")
        submenu = find_entry(menu, "Close Profile").submenu
        check(submenu is not None, "Close Profile has no submenu")
        sub_lines = [(e.title, e.enabled) for e in submenu]
        sub_expected = [(n, True) for n in listed if n in running] or [("(none running)", False)]
        check(sub_lines == sub_expected, f"the Close Profile submenu shows {sub_lines}, expected {sub_expected}")
        return listed

    # -- the scenario -----------------------------------------------------------------------------

    def run(self):
        self.prepare_home()
        self.start_agent()
        run_steps([
            ("nothing runs at start: the picker offers every profile with default ticked",
             self.startup_picker, "the start-up picker is not as it should be"),
            ("Return starts default", self.picker_starts_default, "the picker's Return did not start default alone"),
            ("the menu lists every profile; default runs and is the last active",
             self.menu_with_default, "the menu does not show default running"),
            ("Manage Profiles\u2026 opens the Manage window with every profile and its state",
             self.manage_profiles, "the Manage window did not list the profiles and their states"),
            ("+ opens the add form; the directory placeholders follow the typed name",
             self.add_form_placeholders, "the add form's placeholders did not follow the name"),
            ("Return creates research with its default directories; the table and the menu list it",
             self.add_research, "research was not created as the form promised"),
            ("a name with a space is refused in red under the fields; nothing is created",
             self.refuse_bad_name, "the bad name was not refused, or something was created"),
            ("Cancel closes the form", self.cancel_add_form, "Cancel did not close the form or changed the table"),
            ("a Shift-click starts research beside default", self.research_alongside,
             "research did not start beside default"),
            ("with research selected, \u2212 asks to delete it and says that it runs", self.removal_sheet,
             "the removal sheet did not come or did not say research runs"),
            ("Delete quits research's Claude, then removes its profile file but not its data", self.delete_research,
             "deleting research did not quit it, or removed the wrong things"),
            ("a plain click on stopped work quits default, then starts work",
             self.switch_to_work, "switching to work did not leave work alone running"),
            ("a Shift-click on stopped personal starts it alongside work",
             self.personal_alongside, "personal did not start beside an untouched work"),
            ("each running copy but default carries its tag at its window's top-right corner",
             self.tags_on_copies, "the window tags are missing or misplaced"),
            ("choosing Colored dot in the Settings tab turns every tag into a dot; Name chip turns them back",
             self.change_tag_style, "the tags did not follow the chosen style"),
            ("the menu lists work and personal running, personal the last active", self.menu_with_two,
             "the menu does not show work and personal running"),
            ("a profile named with \"&\" reads as written in Close Profile and closes from there",
             self.ampersand_profile, "R&D did not read as written or did not close alone"),
            ("Close Profile > work ends work only", self.close_work, "closing work touched another copy or left work"),
            ("Quit Claude ends every copy, one started by hand on a directory of its own too",
             self.quit_claude, "Quit Claude left a copy running"),
            ("two profiles sharing a directory raise the collision alert once per episode",
             self.collision_reported, "the collision was not reported"),
            ("while the collision lasts, opening the menu again shows no alert", self.collision_not_repeated,
             "the collision alert came again within one episode"),
            ("after a reconciliation without collision, a new collision is reported again",
             self.collision_reported_again, "a new collision was not reported"),
            ("Quit quillvesper ends the agent and leaves the copies running",
             self.quit_agent, "quitting the agent did not end it alone"),
        ])

    def startup_picker(self):
        alert = self.desktop.alert(AGENT)
        self.desktop.screenshot("01-startup-picker.png")
        texts = [a.name for a in alert.descendants() if a.role == "label"]
        check("Start Claude" in texts, f"picker texts {texts}")
        check("Nothing is running. Choose which profiles to start:" in texts, f"picker texts {texts}")
        boxes = [(a.name, a.checked) for a in alert.descendants() if a.role == "check box"]
        names = sorted(["default"] + self.profiles)
        check(boxes and boxes[0] == ("default", True) and sorted(n for n, _ in boxes) == names
              and not any(c for n, c in boxes[1:]), f"picker boxes {boxes}")
        bindings = [(a.name, a.key_binding) for a in alert.descendants() if a.role == "check box" and a.key_binding]
        check(not bindings, f"picker boxes answer to keys of their names: {bindings}")
        buttons = [a for a in alert.descendants() if a.role == "push button"]
        check([b.name for b in buttons] == ["Start", "Cancel"], f"picker buttons {[b.name for b in buttons]}")
        check("is default" in buttons[0].states, "Start is not the default button")

    def picker_starts_default(self):
        self.desktop.key("Return")
        copies = self.wait_for_copies(["default"], "default to start")
        self.check_started_as("default", copies["default"])
        self.check_window_class("default")
        self.check_tags(copies, tagged=[])
        self.desktop.wait_for("the picker to close", lambda: self.desktop.no_alert(AGENT), 5)

    def menu_with_default(self):
        tray = self.tray()
        self.desktop.hover(tray, AGENT)
        self.desktop.screenshot("02-tray.png", around=tray, scale=3)
        self.menu = self.open_menu()
        self.desktop.screenshot("03-menu-default-running.png")
        self.check_menu(self.menu, running={"default"}, last_active="default")

    def manage_profiles(self):
        self.desktop.choose(self.menu, "Manage Profiles" + ELLIPSIS)
        self.check_manage_window(running={"default"})

    def switch_to_work(self):
        menu = self.open_menu()
        self.desktop.choose(menu, "work")
        copies = self.wait_for_copies(["work"], "default to quit and work to start")
        self.check_started_as("work", copies["work"])
        self.check_window_class("work")
        self.work_pid = copies["work"].pid
        self.menu = self.open_menu()
        self.check_menu(self.menu, running={"work"}, last_active="work")

    def personal_alongside(self):
        self.desktop.choose(self.menu, "personal", shift=True)
        self.running = self.wait_for_copies(["work", "personal"], "personal to start beside work")
        check(self.running["work"].pid == self.work_pid, "work was restarted")
        self.check_started_as("personal", self.running["personal"])
        self.personal_pid = self.running["personal"].pid

    def tags_on_copies(self):
        self.check_tags(self.running, tagged=["work", "personal"])
        self.desktop.screenshot("05a-tags.png")

    def menu_with_two(self):
        self.menu = self.open_menu()
        self.desktop.screenshot("05-menu-two-running.png")
        self.listed = self.check_menu(self.menu, running={"work", "personal"}, last_active="personal")

    def ampersand_profile(self):
        self.desktop.choose(self.menu, "R&D", shift=True)
        copies = self.wait_for_copies(["work", "personal", "R&D"], "R&D to start beside work and personal")
        self.check_started_as("R&D", copies["R&D"])
        menu = self.open_menu()
        self.check_menu(menu, running={"work", "personal", "R&D"}, last_active="R&D")
        submenu = self.desktop.open_submenu(menu, "Close Profile")
        expected = [(n, "") for n in self.listed if n in ("work", "personal", "R&D")]
        check([(e.title, e.key_binding) for e in submenu] == expected, f"Close Profile lists {submenu}")
        self.desktop.choose(submenu, "R&D")
        self.wait_for_copies(["work", "personal"], "R&D to quit")
        self.menu = self.open_menu()

    def close_work(self):
        submenu = self.desktop.open_submenu(self.menu, "Close Profile")
        self.desktop.screenshot("06-close-profile-submenu.png")
        check([e.title for e in submenu] == [n for n in self.listed if n in ("work", "personal")],
              f"Close Profile lists {[e.title for e in submenu]}")
        self.desktop.choose(submenu, "work")
        copies = self.wait_for_copies(["personal"], "work to quit")
        check(copies["personal"].pid == self.personal_pid, "personal was restarted")

    def quit_claude(self):
        by_hand = os.path.join(self.home, "by-hand", "app")
        started_by_hand = subprocess.Popen([self.claude, f"--user-data-dir={by_hand}"], env=self.agent_environment(),
                                           cwd=self.home, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
        self.wait_for_copies(["personal", by_hand], "the copy started by hand")
        self.desktop.wait_for("the copy started by hand to hold its lock",
                              lambda: os.path.islink(os.path.join(by_hand, "SingletonLock")), 10)
        self.desktop.wait_for("the menu to close", lambda: not self.desktop.menu_is_open(), 5)
        menu = self.open_menu()
        self.check_menu(menu, running={"personal"}, last_active="R&D")
        self.desktop.choose(menu, "Quit Claude")
        self.wait_for_copies([], "every copy to quit")
        try:
            started_by_hand.wait(timeout=10)
        except subprocess.TimeoutExpired:
            started_by_hand.kill()
            raise AssertionError("the copy started by hand did not end") from None
        menu = self.open_menu()
        self.check_menu(menu, running=set(), last_active="R&D")
        self.close_menu()

    def quit_agent(self):
        menu = self.open_menu()
        self.desktop.choose(menu, "work", shift=True)
        self.wait_for_copies(["work"], "work to start")
        menu = self.open_menu()
        self.desktop.choose(menu, "personal", shift=True)
        before = self.wait_for_copies(["work", "personal"], "personal to start")
        menu = self.open_menu()
        self.desktop.choose(menu, "Quit quillvesper")
        try:
            status = self.agent.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise AssertionError("the agent did not end after Quit quillvesper")
        check(status == 0, f"the agent ended with status {status}")
        # Every signal the agent sent came before this request, so the record that answers
        # it counts them all.
        for name, copy in before.items():
            os.kill(copy.pid, signal.SIGUSR1)
            record = self.desktop.wait_for(f"{name}'s record after the agent ended",
                                           lambda: (lambda r: r if r["recordRequests"] >= 1 else None)(self.record(name)))
            check(record["quitRequests"] == 0, f"{name} was asked to quit")
        after = self.copies()
        check({n: c.pid for n, c in after.items()} == {n: c.pid for n, c in before.items()},
              f"copies after quitting the agent: {after}, before: {before}")

    # -- window tags ------------------------------------------------------------------------------

    @staticmethod
    def _cardinals(window, name):
        """A window's ("root" for the root window's) 32-bit property as a list of numbers,
        empty when it is not set. xprop writes numbers after "=" and windows after "#"."""
        where = ["-root"] if window == "root" else ["-id", window]
        text = run("xprop", *where, "-notype", name, check=False)
        values = text.partition("#")[2] if "#" in text else text.partition("=")[2]
        return [int(v.strip(), 0) for v in values.split(",") if v.strip()]

    def tags(self):
        """The agent's tag windows on screen, by the pid of the window each belongs to:
        (tag geometry, that window's own area inside the window manager's decoration).
        A tag is no managed window (no window manager lists it for a task bar): it is found
        among the root's children."""
        children = run("xwininfo", "-root", "-children", check=False)
        listed = set(self._cardinals("root", "_NET_CLIENT_LIST"))
        found = {}
        for child in re.findall(r"^\s+(0x[0-9a-f]+)", children, re.M):
            window = hex(int(child, 16))
            if self._cardinals(window, "_NET_WM_PID") != [self.agent.pid]:
                continue
            owner = self._cardinals(window, "WM_TRANSIENT_FOR")
            if not owner or "IsViewable" not in run("xwininfo", "-id", window, check=False):
                continue
            check(int(window, 16) not in listed, f"the tag {window} is a managed window, listed for task bars")
            owner_window = hex(owner[0])
            owner_pid = self._cardinals(owner_window, "_NET_WM_PID")
            found[owner_pid[0] if owner_pid else None] = (window_geometry(window), window_geometry(owner_window))
        return found

    def check_tags(self, copies, tagged, dots=False):
        """Each copy in tagged has a chip (or a dot) at its window's top-right corner, below the
        title bar and its buttons; the others have none."""
        def probe():
            tags = self.tags()
            return (tags,) if set(tags) == {copies[n].pid for n in tagged} else None
        try:
            tags = self.desktop.wait_for(f"tags on {sorted(tagged)} only", probe, 10)[0]
        except DesktopError as error:
            raise DesktopError(f"{error}; tags: {self.tags()}") from None
        for name in tagged:
            (x, y, w, h), (ax, ay, aw, ah) = tags[copies[name].pid]
            if dots:
                check((w, h) == (11, 11), f"{name}'s tag is {w} x {h}, not a dot")
            else:
                check(h == 13 and 14 <= w <= 140, f"{name}'s tag is {w} x {h}")
            check((x, y) == (ax + aw - 8 - w, ay + 6),
                  f"{name}'s tag at ({x}, {y}), its window's own area at ({ax}, {ay}, {aw} x {ah})")

    def change_tag_style(self):
        copies = self.running
        self.desktop.choose(self.open_menu(), "Manage Profiles" + ELLIPSIS)
        self.desktop.click(self.wait_for_in_manage_window("page tab", "Settings"))
        self.choose_tag_style("Colored dot")
        # Moved by the user, the window opens there again, on the tab left.
        first = self.manage_x_window()
        shown_at = window_geometry(first)
        run("xdotool", "windowmove", first, str(shown_at[0] + 40), str(shown_at[1] + 30))
        placed = self.desktop.wait_for("the Manage window to move",
                                       lambda: (lambda g: g if g != shown_at else None)(window_geometry(first)), 5)
        check(self.window_sized_shared_images(placed), "the open Manage window draws into no image shared with X")
        # The tags show once the Manage window no longer covers the copies' windows.
        self.desktop.key("alt+F4")
        self.desktop.wait_for("the Manage window to close", lambda: not self.in_manage_window("page tab", "Settings"), 5)
        # Closed, it hands the image it was drawn into, shared with the X server, back.
        self.desktop.wait_for("the closed Manage window's image to be handed back",
                              lambda: not self.window_sized_shared_images(placed), 5)
        self.check_tags(copies, tagged=["work", "personal"], dots=True)
        self.desktop.screenshot("05b-dot-tags.png")

        self.desktop.choose(self.open_menu(), "Manage Profiles" + ELLIPSIS)
        self.wait_for_in_manage_window("page tab", "Settings")
        again = self.manage_x_window()
        check(window_geometry(again) == placed,
              f"the Manage window opened again at {window_geometry(again)}, left at {placed}")
        self.choose_tag_style("Name chip")
        self.desktop.click(self.wait_for_in_manage_window("page tab", "Profiles"))
        self.close_manage_window()
        self.check_tags(copies, tagged=["work", "personal"])

    def in_manage_window(self, role, name=None, page=None):
        """The showing accessible of this role (and name) in the agent's windows, or in one tab
        page of them; None when there is none."""
        for window in self.desktop.windows(AGENT):
            if not window.showing:
                continue
            scope = window.descendants()
            if page:
                found = next((a for a in scope if a.role == "filler" and a.name == page and a.showing), None)
                scope = found.descendants() if found else []
            match = next((a for a in scope if a.role == role and (name is None or a.name == name) and a.showing), None)
            if match:
                return match
        return None

    def wait_for_in_manage_window(self, role, name=None, page=None):
        return self.desktop.wait_for(f"{role} {name!r} in the Manage window",
                                     lambda: self.in_manage_window(role, name, page), 5)

    def choose_tag_style(self, title):
        self.desktop.click(self.wait_for_in_manage_window("combo box", page="Settings"))
        self.desktop.click(self.wait_for_in_manage_window("list item", title, "Settings"))
        self.wait_for_in_manage_window("combo box", title, "Settings")

    # -- the Manage window ------------------------------------------------------------------------

    def manage_window(self):
        """The showing Manage window and its Profiles table, or None."""
        for window in self.desktop.windows(AGENT):
            if window.showing:
                for table in window.descendants():
                    if table.role == "table" and table.name == "Profiles" and table.showing:
                        return window, table
        return None

    def control(self, roles, name):
        """The showing control of the Manage window with this accessible name, or None."""
        found = self.manage_window()
        if not found:
            return None
        return next((a for a in found[0].descendants() if a.role in roles and a.name == name and a.showing), None)

    def wait_for_control(self, roles, name, what=None, timeout=5.0, condition=lambda a: True):
        return self.desktop.wait_for(what or f"{name!r} in the Manage window",
                                     lambda: (lambda a: a if a and condition(a) else None)(self.control(roles, name)),
                                     timeout)

    def click_control(self, roles, name):
        self.desktop.click(self.wait_for_control(roles, name, condition=lambda a: a.enabled))

    def table_rows(self):
        found = self.manage_window()
        return [c.name for c in found[1].descendants() if c.role == "table cell"] if found else []

    def wait_for_rows(self, expected, what):
        """Waits until the table shows exactly these (name, state) rows, in any order."""
        expected = sorted(f"{name}  {state}" for name, state in expected.items())
        try:
            self.desktop.wait_for(what, lambda: sorted(self.table_rows()) == expected, 5)
        except DesktopError as error:
            raise DesktopError(f"{error}; the table shows {self.table_rows()}, expected {expected}") from None

    def wait_for_value(self, what, read, expected, timeout=5.0):
        seen = []

        def probe():
            seen[:] = [read()]
            return seen[0] == expected
        try:
            self.desktop.wait_for(what, probe, timeout)
        except DesktopError as error:
            raise DesktopError(f"{error}; saw {seen[0] if seen else None!r}, expected {expected!r}") from None

    def check_manage_window(self, running):
        self.desktop.wait_for("the Manage window", self.manage_window)
        self.desktop.screenshot("04-manage-window.png")
        self.wait_for_rows({n: "Running" if n in running else "Stopped" for n in ["default"] + self.profiles},
                           "the Profiles table")

    def window_sized_shared_images(self, geometry):
        """The agent's mappings of memory shared with the X server as large as a window of this size."""
        _, _, width, height = geometry
        sizes, name = [], None
        with open(f"/proc/{self.agent.pid}/smaps") as smaps:
            for line in smaps:
                fields = line.split()
                if re.match(r"^[0-9a-f]+-[0-9a-f]+$", fields[0]):
                    name = fields[5] if len(fields) > 5 else ""
                elif fields[0] == "Size:" and name.startswith("/memfd:"):
                    sizes.append(int(fields[1]) * 1024)
        return [size for size in sizes if size >= width * height * 4]

    def manage_x_window(self):
        """The X window the Manage window shows in now."""
        return self.desktop.wait_for("the Manage window's X window", lambda: next(iter(
            run("xdotool", "search", "--onlyvisible", "--name", "^quillvesper$", check=False).split()), None), 5)

    def close_manage_window(self):
        self.desktop.key("alt+F4")
        self.desktop.wait_for("the Manage window to close", lambda: not self.manage_window(), 5)

    def open_add_form(self):
        self.click_control(BUTTON, "Add Profile")
        field = self.wait_for_control(FIELD, "Profile name", "the add form's name field to take the focus",
                                      condition=lambda a: "focused" in a.states)
        check(field.text() == "", f"the name field holds {field.text()!r} when the form opens")
        return field

    def placeholders(self):
        """The two directory fields' placeholders, which Qt reports as their descriptions."""
        return tuple(self.control(FIELD, label).description for label in ("Claude Code:", "Claude Desktop:"))

    def add_form_placeholders(self):
        self.open_add_form()
        self.desktop.type("research")
        self.wait_for_value("the name field's text", lambda: self.control(FIELD, "Profile name").text(), "research")
        self.wait_for_value("the directory placeholders", self.placeholders,
                            ("~/.quillvesper/data/research/code", "~/.quillvesper/data/research/app"))
        self.desktop.screenshot("09-add-form.png")

    def add_research(self):
        self.desktop.key("Return")
        path = os.path.join(self.root, "research.json")
        self.desktop.wait_for("research.json", lambda: os.path.exists(path), 5)
        with open(path, encoding="utf-8") as file:
            content = file.read()
        expected = ('{\n  "paths" : {\n    "code" : "data/research/code",\n'
                    '    "desktop" : "data/research/app"\n  }\n}')
        check(content == expected, f"research.json holds\n{content}\nexpected\n{expected}")
        self.profiles.append("research")
        for directory in (self.code_dir("research"), self.app_dir("research")):
            check(os.path.isdir(directory), f"{directory} was not created")
        self.wait_for_rows({n: "Running" if n == "default" else "Stopped" for n in ["default"] + self.profiles},
                           "the new row")
        self.desktop.wait_for("the add form to close", lambda: not self.control(FIELD, "Profile name"), 5)
        menu = self.open_menu()
        self.check_menu(menu, running={"default"}, last_active="default")
        self.close_menu()

    def refuse_bad_name(self):
        before = sorted(os.listdir(self.root)), sorted(os.listdir(os.path.join(self.root, "data")))
        self.open_add_form()
        self.desktop.type("bad name")
        self.wait_for_value("the name field's text", lambda: self.control(FIELD, "Profile name").text(), "bad name")
        self.desktop.key("Return")
        message = "\"bad name\" isn't a valid profile name (no spaces, slashes, colons, or leading dots)."
        self.wait_for_control(("label",), message, "the error text")
        self.desktop.screenshot("10-add-form-error.png")
        after = sorted(os.listdir(self.root)), sorted(os.listdir(os.path.join(self.root, "data")))
        check(after == before, f"the refused name changed the profiles folder: {before} -> {after}")
        check(self.control(FIELD, "Profile name").text() == "bad name", "the form lost the typed name")

    def cancel_add_form(self):
        self.click_control(BUTTON, "Cancel")
        self.desktop.wait_for("the add form to close", lambda: not self.control(FIELD, "Profile name"), 5)
        self.wait_for_rows({n: "Running" if n == "default" else "Stopped" for n in ["default"] + self.profiles},
                           "the unchanged table")

    def research_alongside(self):
        menu = self.open_menu()
        self.desktop.choose(menu, "research", shift=True)
        copies = self.wait_for_copies(["default", "research"], "research to start beside default")
        self.check_started_as("research", copies["research"])
        self.research_pid = copies["research"].pid

    def removal_sheet(self):
        # Its window came up over the Manage window: Manage Profiles… brings that forward.
        menu = self.open_menu()
        self.desktop.choose(menu, "Manage Profiles" + ELLIPSIS)
        self.wait_for_rows({n: "Running" if n in ("default", "research") else "Stopped"
                            for n in ["default"] + self.profiles}, "research to show as running")
        self.desktop.wait_for("the Manage window to be active",
                              lambda: "active" in self.manage_window()[0].states, 5)
        cell = next(c for c in self.manage_window()[1].descendants()
                    if c.role == "table cell" and c.name == "research  Running")
        self.desktop.click(cell)
        self.click_control(BUTTON, "Remove Profile")
        sheet = self.desktop.alert(AGENT)
        self.desktop.screenshot("11-remove-sheet.png")
        texts = [a.text() for a in sheet.descendants() if a.role == "label"]
        check("Delete profile \u201cresearch\u201d?" in texts, f"the removal sheet shows {texts}")
        check("This profile is currently running \u2014 deleting it will quit Claude first. Its Claude Desktop and "
              "Claude Code data stay on disk; only the profile pointer is removed." in texts,
              f"the removal sheet shows {texts}")
        self.removal_buttons = [a for a in sheet.descendants() if a.role == "push button"]
        check([b.name for b in self.removal_buttons] == ["Delete", "Cancel"],
              f"the sheet's buttons {[b.name for b in self.removal_buttons]}")

    def delete_research(self):
        self.desktop.click(self.removal_buttons[0])
        self.wait_for_copies(["default"], "research to quit")
        check(not processes.alive(self.research_pid), "research's Claude still runs")
        check(self.record("research")["quitRequests"] >= 1, "research's Claude was not asked to quit")
        path = os.path.join(self.root, "research.json")
        self.desktop.wait_for("research.json to go", lambda: not os.path.exists(path), 5)
        for directory in (self.code_dir("research"), self.app_dir("research")):
            check(os.path.isdir(directory), f"{directory} went with the profile")
        self.profiles.remove("research")
        self.wait_for_rows({n: "Running" if n == "default" else "Stopped" for n in ["default"] + self.profiles},
                           "the research row to go")
        self.desktop.wait_for("the sheet to close", lambda: self.desktop.no_alert(AGENT), 5)
        self.close_manage_window()
        menu = self.open_menu()
        self.check_menu(menu, running={"default"}, last_active="research")
        self.close_menu()

    def shared_code_dir(self):
        """The directory the profile "clash" shares with work."""
        return os.path.join(self.root, "data", "work", "code")

    def collision_reported(self):
        self.write_profile("clash", "data/work/code", "data/clash/app")
        self.check_collision_alert(self.shared_code_dir())
        self.desktop.screenshot("08-menu-after-collision.png")
        self.close_menu()

    def collision_not_repeated(self):
        for _ in range(2):
            self.open_menu()
            check(self.desktop.no_alert(AGENT), "the collision alert came again within one episode")
            self.close_menu()

    def collision_reported_again(self):
        os.remove(os.path.join(self.root, "clash.json"))
        menu = self.open_menu()
        check(not any(e.title.startswith("clash") for e in menu), "the removed profile is still listed")
        self.close_menu()
        self.write_profile("clash", "data/work/code", "data/clash/app")
        self.check_collision_alert(self.shared_code_dir())
        self.close_menu()
        os.remove(os.path.join(self.root, "clash.json"))

    def check_collision_alert(self, shared):
        self.desktop._popups.clear()
        self.desktop.click_tray(self.tray())
        alert = self.desktop.alert(AGENT)
        self.desktop.screenshot("07-collision-alert.png")
        texts = [a.text() for a in alert.descendants() if a.role == "label"]
        check("quillvesper: configuration error" in texts, f"collision alert texts {texts}")
        # Which of the two comes first follows the store's listing order.
        lines = {f"\u2022 Claude Code: \"{a}\" and \"{b}\" both use {shared}" for a, b in
                 (("work", "clash"), ("clash", "work"))}
        informative = [t for t in texts if t.startswith("Two profiles can't share a directory:")]
        check(len(informative) == 1, f"collision alert texts {texts}")
        head, _, rest = informative[0].partition("\n\n")
        check(head == "Two profiles can't share a directory:" and rest in lines,
              f"collision alert says {informative[0]!r}")
        buttons = [a.name for a in alert.descendants() if a.role == "push button"]
        check(buttons == ["OK"], f"collision alert buttons {buttons}")
        self.desktop.key("Return")
        # The menu opens once the alert is answered, built from the last good list.
        self.desktop.menu_after_alert()

    def describe(self):
        """What there is to see after a failure."""
        alive = self.agent is not None and self.agent.poll() is None
        print(f"agent running: {alive}; copies: {self.copies()}")
        for window in self.desktop.windows(AGENT):
            print(f"  agent window {window}: {window.descendants()}")

    def finish(self):
        agent_home.tear_down(self.home, self.agent, self.agent_stderr, self.desktop)


def main(scenario_class=Scenario):
    args = driver.arguments("--agent", "--claude-program", "--install", "--artifacts")
    return run_scenario(scenario_class(args), args.artifacts)


if __name__ == "__main__":
    sys.exit(main())
