"""The private home an end-to-end scenario gives the agent and its copies of Claude."""

import os
import shutil

import processes
from desktop import DesktopError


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


# The application ids the agent gives the copies of the scenarios' profiles, as their desktop
# entries and window classes carry them.
APPLICATION_IDS = {
    "work": "quillvesper.claude-work",
    "personal": "quillvesper.claude-personal",
    "research": "quillvesper.claude-research",
    "R&D": "quillvesper.claude-_52_26_44",
    "client.b": "quillvesper.claude-client_2Eb",
}


def class_argument(name):
    """What a copy of the profile started through X11 gets for its window class."""
    return "--class=" + APPLICATION_IDS[name]


def app_dir(home, root, name):
    """A profile's Claude Desktop data directory, as the profiles the scenarios write lay it out."""
    if name == "default":
        return os.path.join(home, ".config", "Claude")
    return os.path.join(root, "data", name, "app")


def wait_for_copies(desktop, copies, names, what, timeout=15):
    """Waits until the profiles whose copies run (`copies()`: name → pid) are exactly `names`;
    a failure says which run instead."""
    def probe():
        processes.reap()
        return set(copies()) == set(names)
    try:
        desktop.wait_for(what, probe, timeout)
    except DesktopError as error:
        raise DesktopError(f"{error}; running: {copies()}") from None


def tear_down(home, agent, agent_stderr, desktop):
    """Ends what a scenario started in its home, in an order that leaves nothing behind: the
    agent (its standard error then closed), every process of the home, the desktop's
    accessibility bus, whatever this process adopted meanwhile, and last the home itself."""
    processes.stop(agent)
    if agent_stderr:
        agent_stderr.close()
    processes.end_all(home)
    desktop.close()
    processes.end_descendants()
    shutil.rmtree(home, ignore_errors=True)
