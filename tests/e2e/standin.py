"""The stand-in Claude Desktop installed in a test's or the demo's home, as a user has it."""

import json
import os
import subprocess


def install_package(install_script, program, home):
    """Lays the stand-in out as the official package, under <home>/opt (no root needed), and
    remembers it as the user's choice ("ClaudeAppPath"), as if picked in the locate panel. The
    automatic update check is off, so an agent run on this home never asks the project's real
    server. Returns the program that its main processes run."""
    root = os.path.join(home, "opt")
    chosen = subprocess.run([install_script, "package", program, root, home],
                            check=True, capture_output=True, text=True).stdout.strip()
    defaults = os.path.join(home, ".config", "quillvesper", "defaults.json")
    # The settings folder as the agent makes it: the user's alone.
    os.makedirs(os.path.dirname(defaults), mode=0o700, exist_ok=True)
    with open(defaults, "w") as file:
        json.dump({"ClaudeAppPath": {"type": "text", "value": chosen},
                   "AutomaticUpdateCheckEnabled": {"type": "bool", "value": False}}, file)
    return os.path.join(root, "usr", "lib", "claude-desktop", "claude-desktop")
