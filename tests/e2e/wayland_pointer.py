"""A mouse on a Wayland compositor, for clicks a panel takes for a person's.

On sway and KWin it is tests/e2e/pointer's qv_wayland_pointer (wlroots' virtual pointer, KWin's
fake input), a process that keeps its device while the test runs. KWin offers its fake input
only to a client it can identify, and it cannot read a process of another user: the helper runs
as the compositor's own user (QV_COMPOSITOR_USER, set by scripts/virtual-desktop.sh when it runs
the compositor as one). KWin also reads the client's program file, as that user, to check it is
the one running: the helper is run from a copy that user can read, since a build tree may lie
where it cannot (a checkout in /root, whose mode is 700). In GNOME Shell it is Clutter's virtual input device, made and driven
through the shell's Eval, which the test hooks open.
"""

import os
import pwd
import select
import shutil
import subprocess
import tempfile

from panel_e2e import call

# A second click later than this is no double click to GTK (400 ms) or Clutter (400 ms by
# default), as a person's click that closes a menu is not.
DOUBLE_CLICK_GAP = 0.6


def shell_eval(code):
    """GNOME Shell's answer to JavaScript, as its JSON text; fails with the shell's error."""
    ok, answer = call("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval", "(s)", (code,))
    if not ok:
        raise RuntimeError(f"the shell refused {code!r}: {answer}")
    return answer


class WaylandPointer:
    def __init__(self, compositor, program=None, timeout=10.0):
        self.compositor = compositor
        self.process = None
        if compositor == "gnome":
            shell_eval("const Clutter = imports.gi.Clutter; global.qvTestPointer = Clutter.get_default_backend()"
                       ".get_default_seat().create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE); true")
            return
        if not program:
            raise RuntimeError("no qv_wayland_pointer to click with (QV_WAYLAND_POINTER)")
        command = [program]
        self.copy_folder = None
        user = os.environ.get("QV_COMPOSITOR_USER")
        if user:
            entry = pwd.getpwnam(user)
            self.copy_folder = tempfile.mkdtemp(prefix="qv-pointer-")
            os.chmod(self.copy_folder, 0o755)
            copy = shutil.copy(program, self.copy_folder)
            os.chmod(copy, 0o755)
            command = ["setpriv", f"--reuid={entry.pw_uid}", f"--regid={entry.pw_gid}", "--init-groups", copy]
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.timeout = timeout
        ready = self._answer()
        if not ready.startswith("ready "):
            raise RuntimeError(f"qv_wayland_pointer did not start: {ready!r}")
        self.protocol = ready.split()[1]

    def _answer(self):
        readable, _, _ = select.select([self.process.stdout], [], [], self.timeout)
        if not readable:
            raise RuntimeError(f"qv_wayland_pointer did not answer within {self.timeout} s")
        return self.process.stdout.readline().strip()

    def _send(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        answer = self._answer()
        if answer != "ok":
            raise RuntimeError(f"qv_wayland_pointer: {command!r}: {answer!r}")

    def move(self, x, y):
        if self.process:
            self._send(f"move {x} {y}")
        else:
            shell_eval(f"global.qvTestPointer.notify_absolute_motion(imports.gi.GLib.get_monotonic_time(), {x}, {y});"
                       " true")

    def press(self, button):
        """The button, "left" or "right", goes down where the pointer is."""
        self._button(button, "press", "PRESSED")

    def release(self, button):
        self._button(button, "release", "RELEASED")

    def click(self, button):
        self.press(button)
        self.release(button)

    def _button(self, button, verb, state):
        if self.process:
            self._send(f"{verb} {button}")
            return
        code = {"left": "BUTTON_PRIMARY", "right": "BUTTON_SECONDARY"}[button]
        shell_eval("const C = imports.gi.Clutter; global.qvTestPointer.notify_button("
                   f"imports.gi.GLib.get_monotonic_time(), C.{code}, C.ButtonState.{state}); true")

    def close(self):
        if self.process:
            self.process.stdin.close()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            self.process = None
            if self.copy_folder:
                shutil.rmtree(self.copy_folder, ignore_errors=True)
        elif self.compositor == "gnome":
            try:
                shell_eval("global.qvTestPointer = null; true")
            except Exception:  # the shell may be gone
                pass
