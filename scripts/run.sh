#!/usr/bin/env bash
# Builds what is missing and starts the agent in the current desktop.
#
# On a machine without a display it shows a short demo instead: it brings up a virtual desktop,
# installs the stand-in Claude Desktop into a demo home (build/demo-home), starts the agent
# there, answers its start-up picker with two profiles, opens the tray menu, saves a screenshot
# of the screen to build/demo/tray-menu.png and one of the menu alone to build/demo/menu.png
# (the README's picture), and ends everything again.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${QV_BUILD_DIR:-$here/build}"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    "$here/scripts/build.sh" --packages run --target quillvesper
    exec "$build/bin/quillvesper"
fi

"$here/scripts/build.sh" --packages demo --target quillvesper qv_standin
# The demo reads the menu through the accessibility bus: it needs a Python with Debian's
# python3-gi and python3-pyatspi, which another python3 first on the PATH may lack.
python=""
for candidate in python3 /usr/bin/python3; do
    if "$candidate" -c 'import gi, pyatspi' >/dev/null 2>&1; then
        python="$candidate"
        break
    fi
done
if [ -z "$python" ]; then
    echo "run.sh: no display, and no python3 with gi and pyatspi for the demo" >&2
    exit 1
fi
echo "No display: showing the demo on a virtual desktop."
mkdir -p "$build/demo"
exec "$here/scripts/virtual-desktop.sh" "$python" "$here/tests/e2e/demo.py" \
    --agent "$build/bin/quillvesper" \
    --claude-program "$build/standin/Claude.app/Contents/MacOS/Claude" \
    --install "$here/tests/standin/install-layout.sh" \
    --home "$build/demo-home" \
    --screenshot "$build/demo/tray-menu.png" \
    --menu-picture "$build/demo/menu.png"
