"""The Settings and About tabs on the virtual desktop, driven over the accessibility bus.

Runs the test program manage_tabs_desktop_app (the Manage window with the real HTTP loader,
autostart entry, defaults file and alerts) against a loopback HTTP server started here, and
checks what each control does: the style choice reaches onOverlayStyleChanged every time, the
Launch at Login box writes and removes the autostart entry and shows a failure, and Check for
Updates… shows the right alert for a newer version, the same version and a failed check. The
entry names a copy of the agent in a folder with awkward characters, and gio launch starts that
agent from it.

    manage_tabs_desktop.py --app <manage_tabs_desktop_app> --agent <quillvesper> --artifacts <folder>
"""

import argparse
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from desktop import Desktop, DesktopError, check, run_scenario, step  # noqa: E402
import processes  # noqa: E402

APP = "quillvesper-tabs"
ELLIPSIS = "\u2026"


class VersionServer:
    """Serves the published VERSION; the test sets what it answers."""

    def __init__(self):
        self.answer = (200, b"0.0\n")
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                status, body = owner.answer
                self.send_response(status)
                self.send_header("Content-Type", "text/plain" if status == 200 else "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/VERSION"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()


class Scenario:
    def __init__(self, args):
        self.args = args
        self.temp = tempfile.mkdtemp(prefix="qv-tabs-")
        self.config = os.path.join(self.temp, "config")
        self.events_path = os.path.join(self.temp, "events")
        self.entry = os.path.join(self.config, "autostart", "quillvesper.desktop")
        self.defaults = os.path.join(self.config, "quillvesper", "defaults.json")
        folder = os.path.dirname(os.path.abspath(args.app))
        self.version = open(os.path.join(folder, "VERSION")).read().strip()
        commit_path = os.path.join(folder, "COMMIT")
        self.commit = open(commit_path).read().strip() if os.path.exists(commit_path) else ""
        # The agent the entry names, copied where a careless Exec line would break.
        self.program = os.path.join(self.temp, 'my apps $HOME "q" `x` \\', "quillvesper")
        os.makedirs(os.path.dirname(self.program))
        shutil.copy2(args.agent, self.program)
        self.agent_home = os.path.join(self.temp, "home")
        self.server = VersionServer()
        self.desktop = Desktop(args.artifacts)
        self.app = None

    # -- reading the window ---------------------------------------------------------------------

    def events(self):
        try:
            with open(self.events_path) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def window(self):
        return next((w for w in self.desktop.windows(APP) if w.role != "dialog" and w.showing
                     and any(d.role == "page tab list" for d in w.children() + w.descendants())), None)

    def control(self, role, name=None, within=None):
        """The showing control with this role (and name) in the page named `within`, or None."""
        window = self.window()
        if not window:
            return None
        scope = window.descendants()
        if within:
            page = next((a for a in scope if a.role == "filler" and a.name == within and a.showing), None)
            scope = page.descendants() if page else []
        return next((a for a in scope if a.role == role and (name is None or a.name == name) and a.showing), None)

    def wait_control(self, role, name=None, within=None, condition=lambda a: True, what=None):
        return self.desktop.wait_for(
            what or f"{role} {name!r} in the Manage window",
            lambda: (lambda a: a if a and condition(a) else None)(self.control(role, name, within)), 5)

    def wait_events(self, expected, what):
        try:
            self.desktop.wait_for(what, lambda: self.events() == expected, 5)
        except DesktopError as error:
            raise DesktopError(f"{error}; events {self.events()}, expected {expected}") from None

    def alert(self):
        """The alert showing now: its message lines and its buttons."""
        alert = self.desktop.alert(APP)
        labels = [a.text() for a in alert.descendants() if a.role == "label" and a.text()]
        buttons = [a for a in alert.descendants() if a.role == "push button" and a.showing]
        return alert, labels, buttons

    def answer_alert(self, expected_message, expected_buttons, press):
        alert, labels, buttons = self.alert()
        check(expected_message in labels, f"the alert reads {labels}, expected {expected_message!r}")
        names = [b.name for b in buttons]
        check(names == expected_buttons, f"the alert's buttons are {names}, expected {expected_buttons}")
        self.desktop.click(next(b for b in buttons if b.name == press))
        self.desktop.wait_for("the alert to close", lambda: self.desktop.no_alert(APP), 5)

    # -- the steps ------------------------------------------------------------------------------

    def run(self):
        step("the Manage window opens on the Settings tab with every control named")
        self.app = subprocess.Popen(
            [self.args.app, self.server.url, self.config, self.program, self.events_path],
            env=self.desktop.agent_environment(os.environ))
        self.desktop.wait_for("the Manage window", self.window)
        for role, name in [("check box", "Launch at Login"), ("label", "Window tag:"),
                           ("check box", "Automatically check for updates"),
                           ("push button", "Check for Updates" + ELLIPSIS)]:
            self.wait_control(role, name, "Settings")
        box = self.wait_control("check box", "Automatically check for updates", "Settings")
        check(box.checked, "the automatic check is off on a fresh start")
        self.desktop.screenshot("01-settings.png")

        step("each choice of the tag style is stored and reaches onOverlayStyleChanged")
        expected = ["ready"]
        for title, stored in [("Colored dot", "dot"), ("Colored dot", "dot"), ("Name chip", "chip")]:
            self.desktop.click(self.wait_control("combo box", within="Settings"))
            item = self.wait_control("list item", title, condition=lambda a: a.showing,
                                     what=f"the pop-up item {title!r}")
            self.desktop.click(item)
            expected.append("overlayStyleChanged")
            self.wait_events(expected, f"the choice of {title!r} to be announced")
            with open(self.defaults) as f:
                value = json.load(f).get("WindowOverlayStyle", {}).get("value")
            check(value == stored, f"the stored style is {value!r} after choosing {title!r}")
            self.wait_control("combo box", title, "Settings", what=f"the pop-up to show {title!r}")

        step("the Launch at Login box writes and removes the autostart entry")
        self.desktop.click(self.wait_control("check box", "Launch at Login", "Settings"))
        self.desktop.wait_for("the autostart entry", lambda: os.path.exists(self.entry), 5)
        self.wait_control("check box", "Launch at Login", "Settings", lambda a: a.checked, "the box to be ticked")
        with open(self.entry) as f:
            exec_line = next(line for line in f if line.startswith("Exec="))
        quoted = "".join("\\" + c if c in '"`$\\' else c for c in self.program).replace("\\", "\\\\")
        check(exec_line == f'Exec="{quoted}"\n', f"the entry's line is {exec_line!r}, expected {quoted!r}")
        self.start_through_entry()
        self.desktop.click(self.wait_control("check box", "Launch at Login", "Settings"))
        self.desktop.wait_for("the autostart entry to go", lambda: not os.path.exists(self.entry), 5)

        step("a failure to write the entry is shown, and the box goes back off")
        shutil.rmtree(os.path.join(self.config, "autostart"))
        with open(os.path.join(self.config, "autostart"), "w") as f:
            f.write("a file where the folder should be")
        self.desktop.click(self.wait_control("check box", "Launch at Login", "Settings"))
        self.desktop.screenshot("02-launch-at-login-error.png")
        self.answer_alert(f"quillvesper couldn't be added to the login items: \u201c{self.entry}\u201d couldn't be "
                          "written (not a directory).", ["OK"], "OK")
        self.wait_control("check box", "Launch at Login", "Settings", lambda a: not a.checked, "the box to be off")

        step("Check for Updates… shows a newer version and View Release opens the release page")
        self.server.answer = (200, b"99.0\n")
        self.desktop.click(self.wait_control("push button", "Check for Updates" + ELLIPSIS, "Settings"))
        self.alert()
        self.desktop.screenshot("03-update-available.png")
        self.answer_alert("quillvesper 99.0 is available", ["View Release", "Later"], "View Release")
        expected.append("opened https://example.org/releases/latest")
        self.wait_events(expected, "the release page to open")

        step("... Later closes the alert only")
        self.desktop.click(self.wait_control("push button", "Check for Updates" + ELLIPSIS, "Settings"))
        self.answer_alert("quillvesper 99.0 is available", ["View Release", "Later"], "Later")
        self.desktop.pump(0.3)
        check(self.events() == expected, f"Later did more than close the alert: {self.events()}")

        step("... the same version is up to date")
        self.server.answer = (200, (self.version + "\n").encode())
        self.desktop.click(self.wait_control("push button", "Check for Updates" + ELLIPSIS, "Settings"))
        self.answer_alert("You're up to date.", ["OK"], "OK")

        step("... an error page is a failed check, not a version")
        self.server.answer = (404, b"<html><body>404 Not Found 99.0</body></html>")
        self.desktop.click(self.wait_control("push button", "Check for Updates" + ELLIPSIS, "Settings"))
        self.alert()
        self.desktop.screenshot("04-check-failed.png")
        self.answer_alert("Couldn't check for updates.", ["OK"], "OK")

        step("the About tab shows the description, the source and the version")
        self.desktop.click(self.wait_control("page tab", "About"))
        version = self.version + (f" ({self.commit})" if self.commit else "")
        for text in ["quillvesper runs multiple Claude Desktop profiles side by side, each paired with its own "
                     "isolated Claude Code config.", "Source: https://example.org/quillvesper",
                     "Version: " + version]:
            self.wait_control("label", text, "About")
        self.wait_control("image", "quillvesper icon", "About")
        self.desktop.screenshot("05-about.png")

    def start_through_entry(self):
        """gio launch, as a desktop session starts an autostart entry, starts the named agent."""
        step("... and gio launch starts the agent the entry names")
        defaults = os.path.join(self.agent_home, ".config", "quillvesper", "defaults.json")
        os.makedirs(os.path.dirname(defaults))
        with open(defaults, "w") as f:  # no request to the project's real server
            json.dump({"AutomaticUpdateCheckEnabled": {"type": "bool", "value": False}}, f)
        environment = dict(os.environ, HOME=self.agent_home, XDG_CONFIG_HOME=os.path.join(self.agent_home, ".config"))
        # Not a pipe: the agent inherits gio's output and would hold a pipe open.
        output_path = os.path.join(self.temp, "gio-launch.txt")
        with open(output_path, "w") as output:
            launched = subprocess.run(["gio", "launch", self.entry], env=environment, stdin=subprocess.DEVNULL,
                                      stdout=output, stderr=subprocess.STDOUT)
        check(launched.returncode == 0, f"gio launch failed: {open(output_path).read()}")

        def started():
            for pid in processes.processes_of_home(self.agent_home):
                try:
                    if os.readlink(f"/proc/{pid}/exe") == self.program:
                        return pid
                except OSError:
                    pass
            return None
        self.desktop.wait_for(f"the agent at {self.program!r} to start", started, 10)
        processes.end_all(self.agent_home)

    def describe(self):
        print(f"events: {self.events()}", flush=True)
        for window in self.desktop.windows(APP):
            print(f"  window {window}: {[d for d in window.descendants() if d.showing]}", flush=True)

    def finish(self):
        processes.stop(self.app)
        self.server.close()
        processes.end_all(self.agent_home)
        self.desktop.close()
        processes.end_descendants()
        shutil.rmtree(self.temp, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--agent", required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()
    args.app = os.path.abspath(args.app)
    args.agent = os.path.abspath(args.agent)
    shutil.rmtree(args.artifacts, ignore_errors=True)

    processes.become_subreaper()
    return run_scenario(Scenario(args), args.artifacts)


if __name__ == "__main__":
    sys.exit(main())
