#!/usr/bin/env bash
# Runs a command on a private virtual desktop and tears the desktop down afterwards:
#
#   scripts/virtual-desktop.sh <command> [arguments...]
#
# Starts Xvfb on a free display, icewm (an EWMH window manager with a task bar and a system
# tray) and a private D-Bus session bus, runs the command with DISPLAY and
# DBUS_SESSION_BUS_ADDRESS set, and exits with the command's status (128 + n when the script
# itself is ended by signal n).
#
# Nothing outlives the run. Every process started here carries QV_VIRTUAL_DESKTOP_RUN in its
# environment (processes the command starts inherit it), the script is the child subreaper
# of everything below it (so orphans are reaped here, not left as zombies), and a small
# watchdog ends the desktop if the script itself is killed with SIGKILL. When the command has
# ended, any process it left behind is reported and ended, and the run fails: a test that
# leaves a process running is a failing test.
#
# Settings (environment): QV_VIRTUAL_DESKTOP_SCREEN (default 1280x800x24),
# QV_VIRTUAL_DESKTOP_TIMEOUT (seconds to wait for the server and the window manager, default 20),
# QV_VIRTUAL_DESKTOP_WM (icewm, the default; openbox, which has no task bar or tray; i3, a
# tiling manager without a bar; or a Wayland session with XWayland instead of Xvfb: sway, kwin
# or gnome, see virtual-desktop/compositor.sh).
# QV_VIRTUAL_DESKTOP_TRAY (0: the task bar has no system tray, so that a test can bring a panel
# of its own, or none; default 1).
# The command finds what the desktop's own programs wrote in the file QV_VIRTUAL_DESKTOP_LOG.

# Functions below are called from traps and through wait_until, which shellcheck cannot see.
# shellcheck disable=SC2317
marker_name=QV_VIRTUAL_DESKTOP_RUN

# The marked processes of a run, except the caller itself.
marked_pids() {
    local marker="$1" path pid
    grep -lzxF -- "$marker_name=$marker" /proc/[0-9]*/environ 2>/dev/null | while IFS= read -r path; do
        pid="${path#/proc/}"
        pid="${pid%/environ}"
        [ "$pid" != "$$" ] && echo "$pid"
    done
}

# Sends a signal to the given processes, then waits until they are gone (or the timeout in
# tenths of a second runs out). A process counts as gone once it has been reaped.
signal_and_wait() {
    local signal="$1" tenths="$2" pid alive
    shift 2
    [ $# -gt 0 ] || return 0
    kill "-$signal" "$@" 2>/dev/null
    while [ "$tenths" -gt 0 ]; do
        alive=0
        for pid in "$@"; do [ -e "/proc/$pid" ] && alive=1 && break; done
        [ "$alive" -eq 0 ] && return 0
        sleep 0.1
        tenths=$((tenths - 1))
    done
    return 1
}

# Watchdog mode: waits for end of file on standard input (the script holds the only writer,
# so this comes when the script ends, however it ends), then ends whatever of the run is left.
if [ "${1:-}" = "--watchdog" ]; then
    marker="$2"
    tmp="$3"
    cat >/dev/null
    # shellcheck disable=SC2046
    signal_and_wait TERM 20 $(marked_pids "$marker") || signal_and_wait KILL 20 $(marked_pids "$marker")
    rm -rf -- "$tmp"
    exit 0
fi

# A desktop that fails to come up (gnome-shell in software rendering crashes now and then while
# it starts) is brought up afresh, twice at most. Only the bring-up is tried again: once the
# command has started, its status is the run's.
starting_failed=75
if [ -z "${QV_VIRTUAL_DESKTOP_ATTEMPT:-}" ] && [ $# -gt 0 ]; then
    child=""
    for signal in TERM INT HUP; do
        # shellcheck disable=SC2064
        trap "[ -n \"\$child\" ] && kill -$signal \"\$child\" 2>/dev/null" "$signal"
    done
    for attempt in 1 2 3; do
        QV_VIRTUAL_DESKTOP_ATTEMPT="$attempt" "$BASH" "${BASH_SOURCE[0]}" "$@" <&0 &
        child=$!
        # A signal passed on interrupts the wait; the run's own status comes once it has ended.
        while wait "$child"; status=$?; [ "$status" -gt 128 ] && kill -0 "$child" 2>/dev/null; do :; done
        [ "$status" -ne "$starting_failed" ] && exit "$status"
        echo "virtual-desktop: the desktop did not come up (attempt $attempt of 3)" >&2
    done
    exit 1
fi

# Become the child subreaper of everything started below, so that orphans are reaped by this
# script instead of by a system init that may never reap them. The setting survives exec.
if [ "${QV_VIRTUAL_DESKTOP_REAPER:-}" != "$$" ] && command -v python3 >/dev/null 2>&1; then
    exec python3 -c '
import ctypes, os, signal, sys
PR_SET_CHILD_SUBREAPER = 36
signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # Python ignores it; the children must not
ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
os.environ["QV_VIRTUAL_DESKTOP_REAPER"] = str(os.getpid())
os.execv(sys.argv[1], sys.argv[1:])
' "$BASH" "$0" "$@"
fi
unset QV_VIRTUAL_DESKTOP_REAPER

if [ $# -eq 0 ]; then
    echo "usage: $0 <command> [arguments...]" >&2
    exit 2
fi

screen="${QV_VIRTUAL_DESKTOP_SCREEN:-1280x800x24}"
timeout="${QV_VIRTUAL_DESKTOP_TIMEOUT:-20}"
window_manager="${QV_VIRTUAL_DESKTOP_WM:-icewm}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/qv-desktop.XXXXXX")" || exit 1
# The working directory comes first so that a check can find every run started in a tree.
marker="$PWD:$$:$RANDOM$RANDOM"
log="$tmp/desktop.log"
# What the desktop's own programs (server, window manager, compositor, panel) write, for a
# test to show when it fails.
export QV_VIRTUAL_DESKTOP_LOG="$log"

xvfb_pid=""
xvfb_display=""
bus_pid=""
wm_pid=""
command_pid=""
watchdog_pid=""
caught=""
torn_down=0
problems=0

say() { echo "virtual-desktop: $*" >&2; }

# A snapshot of the process table: parent and state of every process.
declare -A parent_of state_of
snapshot() {
    local stat line rest pid
    parent_of=()
    state_of=()
    for stat in /proc/[0-9]*/stat; do
        IFS= read -r line 2>/dev/null <"$stat" || continue
        pid="${line%% *}"
        rest="${line##*) }"
        state_of[$pid]="${rest%% *}"
        rest="${rest#* }"
        parent_of[$pid]="${rest%% *}"
    done
}

# The given processes and all their descendants, from the last snapshot.
tree_of() {
    local -A in_tree=()
    local pid changed=1
    for pid in "$@"; do [ -n "$pid" ] && [ -n "${state_of[$pid]:-}" ] && in_tree[$pid]=1; done
    while [ "$changed" -eq 1 ]; do
        changed=0
        for pid in "${!parent_of[@]}"; do
            if [ -z "${in_tree[$pid]:-}" ] && [ -n "${in_tree[${parent_of[$pid]}]:-}" ]; then
                in_tree[$pid]=1
                changed=1
            fi
        done
    done
    echo "${!in_tree[@]}"
}

describe() {
    local pid line state
    for pid in "$@"; do
        line="$(cat "/proc/$pid/stat" 2>/dev/null)"
        state="${line##*) }"
        printf '  pid %s (state %s): %s\n' "$pid" "${state%% *}" \
            "$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-200)" >&2
    done
}

# The marked processes that a bus started on a client's request (they name it as their starter).
started_by_a_bus() {
    local pid
    for pid in $(marked_pids "$1"); do
        grep -qz '^DBUS_STARTER_ADDRESS=' "/proc/$pid/environ" 2>/dev/null && echo "$pid"
    done
}

# The process of the bus daemon at this address (none when the bus does not answer).
bus_daemon_pid() {
    dbus-send --bus="$1" --print-reply=literal --reply-timeout=2000 --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.DBus \
        2>/dev/null | sed -n 's/^ *uint32 \([0-9]*\)$/\1/p'
}

# What the command left behind: marked processes and orphans adopted by this script, with
# their descendants, that belong neither to the desktop's own services nor to the watchdog.
leftovers() {
    local -A service=()
    local pid candidates=() self="$BASHPID"
    snapshot
    # This function runs in a subshell of the script; that subshell is not a leftover.
    for pid in $(tree_of $xvfb_pid $bus_pid $wm_pid $watchdog_pid "$self"); do service[$pid]=1; done
    # A compositor's own children (XWayland, what it starts for itself) may be adopted by this
    # script; they carry the service mark. So may what the session bus starts on a client's
    # request (gvfsd daemonizes): the bus names itself in their environment.
    for pid in $(grep -lzxF -e "QV_VIRTUAL_DESKTOP_SERVICE=$marker" -e "DBUS_STARTER_ADDRESS=$DBUS_SESSION_BUS_ADDRESS" \
        /proc/[0-9]*/environ 2>/dev/null | sed 's#^/proc/##; s#/environ$##'); do
        for pid in $(tree_of "$pid"); do service[$pid]=1; done
    done
    # So is what a bus of those services starts on request, and so on down: KWin 6 runs
    # XWayland's session scripts, one of which asks the session bus for the accessibility bus,
    # whose daemon then starts the accessibility registry. Such a process names its bus as its
    # starter; the bus's daemon says which process it is.
    local address daemon started found=1
    local -A asked=()
    while [ "$found" -eq 1 ]; do
        found=0
        for pid in $(marked_pids "$marker"); do
            [ -n "${service[$pid]:-}" ] && continue
            address="$(tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | sed -n 's/^DBUS_STARTER_ADDRESS=//p')"
            [ -n "$address" ] || continue
            [ -n "${asked[$address]+asked}" ] || asked[$address]="$(bus_daemon_pid "$address")"
            daemon="${asked[$address]}"
            if [ -n "$daemon" ] && [ -n "${service[$daemon]:-}" ]; then
                for started in $(tree_of "$pid"); do service[$started]=1; done
                found=1
            fi
        done
    done
    for pid in $(marked_pids "$marker"); do candidates+=("$pid"); done
    for pid in "${!parent_of[@]}"; do
        [ "${parent_of[$pid]}" = "$$" ] && [ "$pid" != "$command_pid" ] && candidates+=("$pid")
    done
    for pid in $(tree_of "${candidates[@]}"); do
        [ -z "${service[$pid]:-}" ] && [ "$pid" != "$$" ] && echo "$pid"
    done
}

teardown() {
    [ "$torn_down" -eq 1 ] && return
    torn_down=1
    trap '' TERM INT HUP
    local left pid

    if [ -n "$command_pid" ]; then
        # Allow a moment for processes that the command ended just before it exited.
        local tenths=10
        left="$(leftovers)"
        while [ -n "$left" ] && [ "$tenths" -gt 0 ]; do
            sleep 0.1
            tenths=$((tenths - 1))
            left="$(leftovers)"
        done
        if [ -n "$left" ]; then
            say "the command left processes behind:"
            # shellcheck disable=SC2086
            describe $left
            problems=1
            kill -TERM -- "-$command_pid" 2>/dev/null
            # shellcheck disable=SC2086
            signal_and_wait TERM 30 $left || signal_and_wait KILL 30 $left
        fi
    fi

    # The desktop's own services, the server last.
    # shellcheck disable=SC2046
    signal_and_wait TERM 30 $wm_pid $bus_pid || signal_and_wait KILL 20 $wm_pid $bus_pid
    # shellcheck disable=SC2046
    signal_and_wait TERM 30 $xvfb_pid || signal_and_wait KILL 20 $xvfb_pid
    # What the buses started on request ends once they have gone (the accessibility registry
    # leaves when the session bus it registered on closes, not with its own bus): a moment for
    # that, then a signal for whatever of the run stays.
    # shellcheck disable=SC2046
    signal_and_wait 0 50 $(started_by_a_bus "$marker")
    # shellcheck disable=SC2046
    signal_and_wait TERM 20 $(marked_pids "$marker") || signal_and_wait KILL 20 $(marked_pids "$marker")

    left="$(marked_pids "$marker")"
    snapshot
    for pid in "${!parent_of[@]}"; do
        if [ "${parent_of[$pid]}" = "$$" ] && [ "$pid" != "$watchdog_pid" ]; then left="$left $pid"; fi
    done
    # Reaping of adopted orphans is asynchronous; give it a moment before calling them stuck.
    # shellcheck disable=SC2086
    if [ -n "${left// /}" ] && ! signal_and_wait KILL 20 $left; then
        say "processes still present after teardown:"
        # shellcheck disable=SC2086
        describe $left
        problems=1
    fi

    if [ -n "$watchdog_pid" ]; then
        exec {alive}>&-
        wait "$watchdog_pid" 2>/dev/null
    fi
    rm -rf -- "$tmp"
}

on_signal() {
    caught="$1"
    if [ -z "$command_pid" ]; then
        teardown
        exit $((128 + $1))
    fi
    # Passed on at once: the signal may arrive before the script has started waiting.
    kill "-$1" -- "-$command_pid" 2>/dev/null
}
trap 'on_signal 1' HUP
trap 'on_signal 2' INT
trap 'on_signal 15' TERM
trap teardown EXIT

fail_start() {
    say "$1"
    [ -f "$log" ] && sed 's/^/  /' "$log" >&2
    teardown
    exit "$starting_failed"
}

# Waits until the function given succeeds, the process given has ended, or time runs out.
wait_until() {
    local check="$1" pid="$2" tenths=$((timeout * 20))
    while [ "$tenths" -gt 0 ]; do
        "$check" && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        [ -n "$caught" ] && return 1
        sleep 0.05
        tenths=$((tenths - 1))
    done
    return 1
}

exec {stdin}<&0

# The watchdog holds the read end of a pipe whose only writer is this script.
mkfifo "$tmp/alive" || fail_start "cannot create $tmp/alive"
setsid "$BASH" "${BASH_SOURCE[0]}" --watchdog "$marker" "$tmp" <"$tmp/alive" >/dev/null 2>&1 {stdin}<&- &
watchdog_pid=$!
exec {alive}>"$tmp/alive"

marked=(env "$marker_name=$marker")

case "$window_manager" in
    sway | kwin | gnome) compositor="$window_manager" ;;
    *) compositor="" ;;
esac

# Starts Xvfb on a free display with the screen given; sets xvfb_pid and xvfb_display (":N").
start_xvfb() {
    : >"$tmp/display"
    "${marked[@]}" Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset \
        3>"$tmp/display" >>"$log" 2>&1 {alive}>&- {stdin}<&- &
    xvfb_pid=$!
    display_ready() { grep -q '^[0-9][0-9]*$' "$tmp/display"; }
    wait_until display_ready "$xvfb_pid" || fail_start "Xvfb did not start"
    xvfb_display=":$(head -n1 "$tmp/display")"
}

if [ -z "$compositor" ]; then
    start_xvfb "$screen"
    export DISPLAY="$xvfb_display"
    unset WAYLAND_DISPLAY
    # A runtime directory of the desktop's own, as each session has: one agent runs per user
    # and runtime directory, so agents of tests that run at the same time must not meet there.
    mkdir -m 700 "$tmp/runtime" && export XDG_RUNTIME_DIR="$tmp/runtime"
    bus_options=(--session)
else
    # shellcheck source=scripts/virtual-desktop/compositor.sh
    . "$here/virtual-desktop/compositor.sh"
    prepare_desktop_user
    mkdir -m 755 "$tmp/session-bus"
    session_bus_config "$tmp/session-bus" >"$tmp/session-bus.conf"
    bus_options=(--config-file="$tmp/session-bus.conf")
fi

: >"$tmp/bus"
"${marked[@]}" dbus-daemon "${bus_options[@]}" --nofork --nopidfile --print-address=3 \
    3>"$tmp/bus" >>"$log" 2>&1 {alive}>&- {stdin}<&- &
bus_pid=$!
bus_ready() { grep -q . "$tmp/bus"; }
wait_until bus_ready "$bus_pid" || fail_start "the D-Bus session bus did not start"
DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$tmp/bus")"
export DBUS_SESSION_BUS_ADDRESS
unset DBUS_SESSION_BUS_PID

case "$window_manager" in
    icewm)
        mkdir -p "$tmp/icewm"
        [ -f "$here/virtual-desktop/preferences" ] && cp "$here/virtual-desktop/preferences" "$tmp/icewm/"
        if [ "${QV_VIRTUAL_DESKTOP_TRAY:-1}" = "0" ]; then
            printf 'TaskBarShowTray=0\nTaskBarEnableSystemTray=0\n' >>"$tmp/icewm/preferences"
        fi
        "${marked[@]}" ICEWM_PRIVCFG="$tmp/icewm" icewm >>"$log" 2>&1 {alive}>&- {stdin}<&- &
        ;;
    openbox)
        # Its own configuration directory, so that no user's settings take part.
        mkdir -p "$tmp/config"
        "${marked[@]}" XDG_CONFIG_HOME="$tmp/config" openbox >>"$log" 2>&1 {alive}>&- {stdin}<&- &
        ;;
    i3)
        # A tiling manager: every normal window is tiled, dialogs float. Its own configuration,
        # with no bar and no start-up wizard.
        mkdir -p "$tmp/i3"
        printf '%s\n' '# i3 config file (v4)' 'font pango:DejaVu Sans 8' 'focus_follows_mouse no' >"$tmp/i3/config"
        "${marked[@]}" i3 -c "$tmp/i3/config" >>"$log" 2>&1 {alive}>&- {stdin}<&- &
        ;;
    sway | kwin | gnome)
        start_compositor "$window_manager"
        ;;
    *) fail_start "unknown window manager: $window_manager" ;;
esac
if [ -n "$compositor" ]; then
    # The compositor and its panel are the window manager of this run.
    wm_pid="$compositor_pid $panel_pid"
else
    wm_pid=$!
fi
wm_ready() {
    local check
    check="$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null)"
    [[ "$check" == *"window id # 0x"* ]] || return 1
    # i3 publishes no work area; it is ready once it lists its desktops.
    if [ "$window_manager" = i3 ]; then
        [[ "$(xprop -root -notype _NET_NUMBER_OF_DESKTOPS 2>/dev/null)" == *=* ]]
        return
    fi
    # The work area is set once the task bar, which holds the system tray, is in place.
    [[ "$(xprop -root -notype _NET_WORKAREA 2>/dev/null)" == *=* ]]
}
[ -n "$compositor" ] || wait_until wm_ready "$wm_pid" || fail_start "the window manager did not become ready on $DISPLAY"

"${marked[@]}" setsid "$@" <&"$stdin" {alive}>&- {stdin}<&- &
command_pid=$!

wait "$command_pid"
status=$?
if [ -n "$caught" ]; then
    # The command has had the signal; give it time to clean up, then end it for good.
    tenths=100
    while kill -0 "$command_pid" 2>/dev/null && [ "$tenths" -gt 0 ]; do
        sleep 0.1
        tenths=$((tenths - 1))
    done
    kill -KILL -- "-$command_pid" 2>/dev/null
    wait "$command_pid"
    status=$((128 + caught))
fi

teardown
if [ "$problems" -ne 0 ] && [ "$status" -eq 0 ]; then
    status=1
fi
exit "$status"
