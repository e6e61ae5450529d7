# Wayland compositors for scripts/virtual-desktop.sh (sourced by it, not run on its own).
#
# start_compositor <sway|kwin|gnome> brings up a headless compositor with XWayland and a tray
# host, in software rendering, and exports what a client of that session sees: WAYLAND_DISPLAY,
# DISPLAY, XAUTHORITY, XDG_SESSION_TYPE=wayland, XDG_CURRENT_DESKTOP, and QV_COMPOSITOR (plus
# SWAYSOCK on sway, QV_KWIN_OUTPUT_DISPLAY where KWin's output is a window of an X server, and
# QV_COMPOSITOR_USER when the compositor runs as another user) for the tests' own driving. The
# tray hosts: waybar's tray on sway and on KWin (Plasma's panel, plasmashell, with
# QV_VIRTUAL_DESKTOP_PANEL=plasmashell), and Debian's AppIndicator extension in GNOME Shell.
#
# sway and waybar refuse to run as root, and the others are not meant to: when the script runs
# as root, the compositor and its panel run as an unprivileged user (QV_VIRTUAL_DESKTOP_USER,
# default quillvesper-desktop, created when missing), while the command keeps running as root.
# Both reach the compositor's sockets (root passes the file modes), and the session bus started
# by the script admits both users.
#
# Uses from virtual-desktop.sh: tmp, log, marked, timeout, wait_until, fail_start, say, screen,
# start_xvfb.
# Sets compositor_pid and panel_pid (either may be empty) for the teardown.

# shellcheck disable=SC2317  # functions below are called through wait_until
compositor_pid=""
panel_pid=""
as_desktop_user=()
service=()  # the prefix that starts one of the desktop's own processes

# The session bus's configuration: the usual session bus, open to the desktop user as well.
session_bus_config() {
    cat <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=$1</listen>
  <auth>EXTERNAL</auth>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
}

# A system bus of the run's own: GNOME Shell gives up without one, and this machine's (if any)
# is not the run's business. Nobody answers on it; the shell copes with that.
system_bus_config() {
    session_bus_config "$1" | sed 's#<type>session</type>#<type>system</type>#; /standard_session_servicedirs/d'
}

# Prepares the unprivileged user and a runtime directory the compositor owns.
prepare_desktop_user() {
    local user="${QV_VIRTUAL_DESKTOP_USER:-quillvesper-desktop}"
    chmod 711 "$tmp"
    mkdir -m 700 "$tmp/wayland-runtime"
    mkdir -m 755 "$tmp/home"
    if [ "$(id -u)" -eq 0 ]; then
        # XWayland, started by the compositor as that user, puts its socket in /tmp/.X11-unix,
        # which only root may make in /tmp. A booted system's tmpfiles make it; a fresh /tmp
        # where no X server ran yet has none.
        if [ ! -d /tmp/.X11-unix ]; then
            mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix
        fi
        if ! id -u "$user" >/dev/null 2>&1; then
            useradd --system --no-create-home --shell /usr/sbin/nologin "$user" >>"$log" 2>&1 ||
                fail_start "cannot create the user $user to run the compositor as"
        fi
        chown "$user:" "$tmp/wayland-runtime" "$tmp/home"
        as_desktop_user=(setpriv "--reuid=$user" "--regid=$(id -g "$user")" --init-groups)
        # For a test's client that the compositor admits only as its own user's (KWin's fake input).
        export QV_COMPOSITOR_USER="$user"
    fi
    export XDG_RUNTIME_DIR="$tmp/wayland-runtime"
    # The desktop's own processes, told apart from what the command leaves behind.
    service=("${marked[@]}" "QV_VIRTUAL_DESKTOP_SERVICE=$marker" NO_AT_BRIDGE=1 "${as_desktop_user[@]}")
}

# A program with file capabilities that this machine's bounding set lacks cannot be started at
# all (kwin_wayland asks for CAP_SYS_RESOURCE): then a copy without them is started.
runnable_copy() {
    local program
    program="$(command -v "$1")" || return 1
    if command -v getcap >/dev/null && [ -n "$(getcap "$program" 2>/dev/null)" ]; then
        cp "$program" "$tmp/$(basename "$program")" && chmod 755 "$tmp/$(basename "$program")"
        program="$tmp/$(basename "$program")"
    fi
    echo "$program"
}

# What the compositor's own children see, written by a child it starts: name=value lines.
reported() { [ -s "$tmp/home/session-env" ] && grep -q '^done$' "$tmp/home/session-env"; }
reporter_command() {
    cat >"$tmp/report-session" <<'EOF'
#!/bin/sh
# Tells the run what the compositor's children see, lets the run's clients in, then stays as
# long as the compositor.
out="$1"
# XWayland admits only its own user; the tests' clients may run as root.
[ "$(id -u)" -ne 0 ] && xhost +si:localuser:root >/dev/null 2>&1
{ echo "DISPLAY=${DISPLAY:-}"; echo "XAUTHORITY=${XAUTHORITY:-}"; echo done; } >"$out.part" && mv "$out.part" "$out"
exec sleep 2147483647
EOF
    chmod 755 "$tmp/report-session"
    echo "$tmp/report-session $tmp/home/session-env"
}
adopt_reported() {
    local line
    while IFS= read -r line; do
        case "$line" in
            DISPLAY=?*) export DISPLAY="${line#DISPLAY=}" ;;
            XAUTHORITY=?*) export XAUTHORITY="${line#XAUTHORITY=}" ;;
        esac
    done <"$tmp/home/session-env"
}

bus_has() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}
# A watcher, and a host registered with it: the panel's tray has loaded.
tray_host_ready() {
    bus_has org.kde.StatusNotifierWatcher &&
        dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
            org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
            string:IsStatusNotifierHostRegistered 2>/dev/null | grep -q 'boolean true'
}
wayland_ready() { [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ]; }
session_ready() { wayland_ready && reported; }
x_ready() { xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>&1 | tee -a "$log" | grep -q "window id"; }

start_waybar() {
    export QV_PANEL=waybar
    mkdir -p "$tmp/home/waybar"
    cat >"$tmp/home/waybar/config" <<'EOF'
{ "layer": "top", "position": "top", "height": 30, "modules-right": ["tray"],
  "tray": { "icon-size": 22, "spacing": 6 } }
EOF
    "${service[@]}" env HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home" \
        waybar >>"$log" 2>&1 {alive}>&- {stdin}<&- &
    panel_pid=$!
}

start_sway() {
    local width="${screen%%x*}" rest="${screen#*x}"
    cat >"$tmp/sway.conf" <<EOF
output HEADLESS-1 resolution ${width}x${rest%%x*} position 0 0
xwayland enable
focus_on_window_activation focus
exec $(reporter_command)
EOF
    chmod 644 "$tmp/sway.conf"
    export WAYLAND_DISPLAY=wayland-qv
    "${service[@]}" env HOME="$tmp/home" WLR_BACKENDS=headless WLR_RENDERER=pixman \
        WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=1 \
        sway -c "$tmp/sway.conf" >>"$log" 2>&1 {alive}>&- {stdin}<&- &
    compositor_pid=$!
    # sway names its socket itself; the first one in the runtime directory is ours.
    sway_socket() {
        local candidate
        for candidate in "$XDG_RUNTIME_DIR"/wayland-*; do
            [ -S "$candidate" ] && WAYLAND_DISPLAY="$(basename "$candidate")" && return 0
        done
        return 1
    }
    wait_until sway_socket "$compositor_pid" || fail_start "sway did not start"
    export WAYLAND_DISPLAY
    wait_until session_ready "$compositor_pid" || fail_start "sway did not start its children"
    SWAYSOCK="$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock 2>/dev/null | head -n1)"
    export SWAYSOCK XDG_CURRENT_DESKTOP=sway
    start_waybar
}

start_kwin() {
    local kwin width="${screen%%x*}" rest="${screen#*x}" output=(--virtual)
    kwin="$(runnable_copy kwin_wayland)" || fail_start "kwin_wayland is not installed"
    # KWin 6's virtual output composites with OpenGL only on a DRM render node; without one it
    # paints with QPainter and takes no screenshots. There its output is a window of an X server
    # of the run's own instead (the nested X11 backend), as large as that server's screen, and
    # what KWin composited is read from that server, QV_KWIN_OUTPUT_DISPLAY.
    if [ "$(kwin_version "$kwin")" -ge 6 ] && ! compgen -G "/dev/dri/renderD*" >/dev/null; then
        start_xvfb "${width}x${rest%%x*}x24"
        export QV_KWIN_OUTPUT_DISPLAY="$xvfb_display"
        output=(--x11-display "$xvfb_display")
    fi
    export WAYLAND_DISPLAY=wayland-qv
    # shellcheck disable=SC2046
    "${service[@]}" env HOME="$tmp/home" QT_QPA_PLATFORM=offscreen \
        LIBGL_ALWAYS_SOFTWARE=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 \
        "$kwin" "${output[@]}" --xwayland --width "$width" --height "${rest%%x*}" --socket "$WAYLAND_DISPLAY" \
        "$(reporter_command)" >>"$log" 2>&1 {alive}>&- {stdin}<&- &
    compositor_pid=$!
    wait_until session_ready "$compositor_pid" || fail_start "kwin_wayland did not start"
    export XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION="$(plasma_version)"
    # Plasma's own panel on request (QV_VIRTUAL_DESKTOP_PANEL=plasmashell): it needs the desktop
    # shell package and Plasma's activity manager besides plasmashell, and does not come up
    # headless on every machine; waybar's tray is the host otherwise.
    if [ "${QV_VIRTUAL_DESKTOP_PANEL:-waybar}" = plasmashell ]; then
        start_plasma_panel
    else
        start_waybar
    fi
}

# Plasma's panel refuses to load its shell without the activity manager, and its tray's
# StatusNotifierWatcher lives in kded. The bus would start both on demand, but in the bus's own
# environment (no Wayland display, the bus's user), where they abort: so they are started first,
# as the desktop's own processes.
start_plasma_panel() {
    export QV_PANEL=plasmashell
    local daemon name kded="kded$(plasma_version)"
    for daemon in kactivitymanagerd:org.kde.ActivityManager "$kded:org.kde.$kded"; do
        name="${daemon#*:}"
        daemon="$(plasma_daemon "${daemon%%:*}")" || fail_start "Plasma's ${daemon%%:*} is not installed"
        "${service[@]}" env HOME="$tmp/home" QT_QPA_PLATFORM=wayland "$daemon" >>"$log" 2>&1 {alive}>&- {stdin}<&- &
        eval "daemon_ready() { bus_has $name; }"
        wait_until daemon_ready $! || fail_start "$daemon did not start"
    done
    # kded loads the watcher at its session's later start-up phase, which no session manager
    # announces here: it is asked for at once.
    gdbus call --session -d "org.kde.$kded" -o /kded -m "org.kde.$kded.loadModule" statusnotifierwatcher \
        >>"$log" 2>&1 || fail_start "kded did not load its StatusNotifierWatcher"
    "${service[@]}" env HOME="$tmp/home" QT_QPA_PLATFORM=wayland \
        QT_QUICK_BACKEND=software plasmashell --no-respawn >>"$log" 2>&1 {alive}>&- {stdin}<&- &
    panel_pid=$!
}

# The major version of a kwin_wayland ("kwin 6.3.6"), 0 when it does not tell. KWin 5 loads
# its own Qt platform even to say its version, and aborts outside a session, unless told one.
kwin_version() {
    local version
    version="$("$1" -platform offscreen --version 2>/dev/null | grep -oE '[0-9]+' | head -n 1)"
    echo "${version:-0}"
}

# The generation of Plasma installed: 6 where its kded6 is, 5 otherwise.
plasma_version() {
    if plasma_daemon kded6 >/dev/null; then echo 6; else echo 5; fi
}

# Where a Plasma daemon is installed: on the path, or in the libexec folders Debian uses.
plasma_daemon() {
    command -v "$1" 2>/dev/null ||
        find /usr/lib /usr/libexec -path "*libexec/$1" -print -quit 2>/dev/null | grep .
}

start_gnome() {
    local here_ext="$here/virtual-desktop/gnome-shell-test-hooks"
    # The test hooks open the shell's screenshot and evaluation interfaces to the tests (the
    # shell keeps them to its own tools otherwise); the AppIndicator extension is the tray host.
    mkdir -p "$tmp/home/.local/share/gnome-shell/extensions"
    cp -r "$here_ext/test-hooks@quillvesper" "$tmp/home/.local/share/gnome-shell/extensions/"
    # GNOME Shell 45 and later load an extension as a module, earlier ones as a script.
    local shell_major
    shell_major="$(gnome-shell --version | grep -oE '[0-9]+' | head -n 1)"
    if [ "${shell_major:-0}" -ge 45 ]; then
        cp "$here_ext/module/extension.js" "$tmp/home/.local/share/gnome-shell/extensions/test-hooks@quillvesper/"
    fi
    [ -n "${as_desktop_user[*]}" ] && chown -R "$(stat -c %U "$tmp/wayland-runtime"):" "$tmp/home"
    mkdir -m 755 "$tmp/system-bus"
    [ -n "${as_desktop_user[*]}" ] && chown "$(stat -c %U "$tmp/wayland-runtime"):" "$tmp/system-bus"
    system_bus_config "$tmp/system-bus" >"$tmp/system-bus.conf"
    : >"$tmp/system-bus-address"
    "${service[@]}" dbus-daemon --config-file="$tmp/system-bus.conf" --nofork --nopidfile \
        --print-address=3 3>"$tmp/system-bus-address" >>"$log" 2>&1 {alive}>&- {stdin}<&- &
    panel_pid=$!
    system_bus_ready() { grep -q . "$tmp/system-bus-address"; }
    wait_until system_bus_ready "$panel_pid" || fail_start "the run's system bus did not start"
    local width="${screen%%x*}" rest="${screen#*x}" settings
    settings="gsettings set org.gnome.shell enabled-extensions \"['ubuntu-appindicators@ubuntu.com', 'test-hooks@quillvesper']\""
    "${service[@]}" env HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" \
        GSETTINGS_BACKEND=keyfile sh -c "$settings" >>"$log" 2>&1
    export WAYLAND_DISPLAY=wayland-qv
    "${service[@]}" env HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" \
        GSETTINGS_BACKEND=keyfile LIBGL_ALWAYS_SOFTWARE=1 XDG_SESSION_TYPE=wayland \
        DBUS_SYSTEM_BUS_ADDRESS="$(head -n1 "$tmp/system-bus-address")" \
        gnome-shell --headless --wayland --virtual-monitor "${width}x${rest%%x*}" \
        --wayland-display "$WAYLAND_DISPLAY" >>"$log" 2>&1 {alive}>&- {stdin}<&- &
    compositor_pid=$!
    shell_ready() { wayland_ready && bus_has org.gnome.Shell && shell_eval 'global.context.unsafe_mode' | grep -q true; }
    wait_until shell_ready "$compositor_pid" || fail_start "gnome-shell did not start"
    # The shell's own X display, and the overview it opens with out of the way.
    local value
    value="$(shell_eval 'GLib.getenv("DISPLAY")')" && export DISPLAY="$value"
    value="$(shell_eval 'GLib.getenv("XAUTHORITY")')" && [ -n "$value" ] && export XAUTHORITY="$value"
    # The shell opens its overview once its start-up animation is over: only then is it put away,
    # and banners (the test hooks' own notice among them) are kept off the screenshots.
    started_up() { shell_eval 'Main.layoutManager._startingUp' | grep -q false; }
    wait_until started_up "$compositor_pid" || fail_start "gnome-shell did not finish starting up"
    shell_eval 'Main.messageTray.bannerBlocked = true; Main.overview.hide(); true' >/dev/null
    overview_gone() { shell_eval 'Main.overview.visible' | grep -q false; }
    wait_until overview_gone "$compositor_pid" || fail_start "gnome-shell kept its overview open"
    export XDG_CURRENT_DESKTOP=GNOME
}

# Evaluates JavaScript in the shell and prints the answer's text.
shell_eval() {
    local reply
    reply="$(gdbus call --session -d org.gnome.Shell -o /org/gnome/Shell -m org.gnome.Shell.Eval "$1" 2>/dev/null)" ||
        return 1
    [[ "$reply" == "(true, "* ]] || return 1
    reply="${reply#(true, \'}"
    reply="${reply%\')}"
    reply="${reply#\"}"
    echo "${reply%\"}"
}

start_compositor() {
    export XDG_SESSION_TYPE=wayland QV_COMPOSITOR="$1"
    unset DISPLAY XAUTHORITY
    case "$1" in
        sway) start_sway ;;
        kwin) start_kwin ;;
        gnome) start_gnome ;;
    esac
    [ -s "$tmp/home/session-env" ] && adopt_reported
    wait_until x_ready "$compositor_pid" || fail_start "XWayland did not come up on $1 (DISPLAY=${DISPLAY:-})"
    wait_until tray_host_ready "$compositor_pid" || fail_start "no tray host appeared on $1"
}
