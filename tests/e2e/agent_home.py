"""The private home an end-to-end scenario gives the agent and its copies of Claude."""

import os


def environment(base, home, runtime, also_drop=()):
    """`base` with the agent's settings, data and runtime folders inside `home`, and without the
    caller's Claude and desktop settings, so nothing of the machine's own session takes part."""
    env = dict(base)
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_DATA_DIRS": os.path.join(home, "system-share"),
        "XDG_RUNTIME_DIR": runtime,
    })
    for name in ("CLAUDE_CONFIG_DIR", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", *also_drop):
        env.pop(name, None)
    return env


def app_dir(home, root, name):
    """A profile's Claude Desktop data directory, as the profiles the scenarios write lay it out."""
    if name == "default":
        return os.path.join(home, ".config", "Claude")
    return os.path.join(root, "data", name, "app")
