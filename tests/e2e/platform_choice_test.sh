#!/usr/bin/env bash
# The agent on a Wayland session, whatever Qt's platform is set to (run inside
# scripts/virtual-desktop.sh with a compositor):
#   platform_choice_test.sh <quillvesper>
# - QT_QPA_PLATFORM=wayland: the agent still runs through XWayland (its window work needs X11),
#   says so, and shows its icon;
# - no X display at all: it starts without window features, says so, and shows its icon.
set -euo pipefail
agent="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

# Starts the agent with the given environment changes, waits for the watcher's signal that its
# item registered (or for its end), then ends it; prints what it wrote on standard error.
run_agent() {
    local out="$home/stderr" events="$home/events" monitor pid line
    : >"$out"
    rm -f "$events"
    mkfifo "$events"
    gdbus monitor --session --dest org.kde.StatusNotifierWatcher >"$events" &
    monitor=$!
    exec {feed}<"$events"
    # Subscribed once it says whose name it watches.
    read -r -t 10 -u "$feed" line || { echo "gdbus monitor did not start" >&2; return 1; }
    env "$@" HOME="$home" XDG_CONFIG_HOME="$home/.config" "$agent" 2>"$out" &
    pid=$!
    local found=0
    # The item registers by its path: the watcher names it by the agent's connection.
    local registered='StatusNotifierItemRegistered \('"'"'([^'"'"'/@]+)' owner
    while read -r -t 30 -u "$feed" line; do
        [[ "$line" =~ $registered ]] || continue
        owner="$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
            --method org.freedesktop.DBus.GetConnectionUnixProcessID "${BASH_REMATCH[1]}" 2>/dev/null)" || continue
        if [ "$owner" = "(uint32 $pid,)" ]; then
            found=1
            break
        fi
    done
    kill "$monitor" 2>/dev/null || true
    wait "$monitor" 2>/dev/null || true
    exec {feed}<&-
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if [ "$found" -ne 1 ]; then
        echo "the agent did not show its icon (${*}):" >&2
        cat "$out" >&2
        return 1
    fi
    cat "$out"
}

said="$(run_agent QT_QPA_PLATFORM=wayland)"
grep -q "runs through XWayland although QT_QPA_PLATFORM asks for Wayland" <<<"$said" || {
    echo "with QT_QPA_PLATFORM=wayland the agent said: $said" >&2
    exit 1
}

said="$(run_agent -u DISPLAY -u XAUTHORITY)"
grep -q "no X server answers (DISPLAY is not set): window tags and window focusing are off" <<<"$said" || {
    echo "without an X display the agent said: $said" >&2
    exit 1
}
echo "PASSED: the agent starts on Wayland with QT_QPA_PLATFORM=wayland and without an X display"
