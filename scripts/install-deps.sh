#!/usr/bin/env bash
# Installs the Debian packages quillvesper needs, under the names the release at hand ships.
#
#   scripts/install-deps.sh [--list] [run|demo|test]
#
# run: what building and starting the agent needs. demo: that and what the demo on a virtual
# desktop needs (scripts/run.sh without a display). test (the default): all of that and what the
# tests, benchmarks, the Debian package and fuzzing need: the desktops and compositors the tests
# drive, Chromium, lintian, debootstrap, clang.
#
# Where releases differ (the clang runtime, Plasma 5 or 6, Qt 5 or 6 Wayland platform), the
# choice is made from what apt's package lists offer, not from the release's name.
# --list prints the packages that are missing, one a line, and installs nothing.
# Idempotent: does nothing when all are present. While another program (unattended upgrades,
# a package manager window) holds the package lock, it waits for it, QV_APT_LOCK_WAIT seconds
# at most (default 600).
set -euo pipefail
list_only=0
if [ "${1:-}" = --list ]; then
    list_only=1
    shift
fi
set_name="${1:-test}"
case "$set_name" in run | demo | test) ;; *) echo "usage: $0 [--list] [run|demo|test]" >&2; exit 2 ;; esac
lock_wait="${QV_APT_LOCK_WAIT:-600}"
lock_retry="${QV_APT_LOCK_RETRY:-5}"  # seconds between tries

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

# Runs an apt command; while it fails for want of the package lock, says who holds it and tries
# again, until lock_wait seconds have passed.
apt_waiting_for_lock() {
    local started=$SECONDS output status
    output="$(mktemp)"
    while :; do
        status=0
        # Standard error goes to a file first: read through a process substitution, its last
        # lines could still be on their way when the file is searched.
        "${sudo[@]}" "$@" 2>"$output" || status=$?
        cat "$output" >&2
        if [ "$status" -eq 0 ] || ! grep -qE "Could not get lock|Unable to lock|Unable to acquire" "$output"; then
            rm -f "$output"
            return "$status"
        fi
        if [ $((SECONDS - started)) -ge "$lock_wait" ]; then
            echo "install-deps: the package lock was still held after ${lock_wait}s; giving up" >&2
            rm -f "$output"
            return "$status"
        fi
        echo "install-deps: waiting for the package lock ($(grep -oE "held by process [0-9]+( \([^)]*\))?" "$output" |
            head -n 1 || echo "held by another program")), $((lock_wait - SECONDS + started))s left" >&2
        sleep "$lock_retry"
    done
}

# Whether the package lists offer the package (a real one, with a version to install).
offered() {
    local policy
    policy="$(apt-cache policy "$1" 2>/dev/null)"
    grep -q '^  Candidate: [^(]' <<<"$policy"
}

# The first of the packages that the lists offer.
first_offered() {
    local package
    for package in "$@"; do
        if offered "$package"; then
            echo "$package"
            return 0
        fi
    done
    echo "install-deps: the package lists offer none of: $*" >&2
    return 1
}

# Without package lists (a fresh root) nothing can be chosen: read them first.
if ! offered cmake; then
    apt_waiting_for_lock apt-get update
fi

# The clang runtime (sanitizers, libFuzzer) of the clang that is or will be installed: the
# version the clang package depends on.
clang_runtime() {
    local depends version
    if [ "$(dpkg-query -W -f='${Status}' clang 2>/dev/null)" = "install ok installed" ]; then
        depends="$(dpkg-query -W -f='${Depends}' clang)"
    else
        depends="$(apt-cache depends clang 2>/dev/null)"
    fi
    version="$(grep -oE 'clang-[0-9]+' <<<"$depends" | head -n 1)"
    [ -n "$version" ] || { echo "install-deps: cannot tell which clang the clang package brings" >&2; return 1; }
    echo "libclang-rt-${version#clang-}-dev"
}

packages=(
    # toolchain
    build-essential g++ cmake ninja-build pkg-config
    # libraries
    qt6-base-dev qt6-qpa-plugins nlohmann-json3-dev zlib1g-dev
    libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-randr0-dev libxcb-shape0-dev
    # the stand-in's native Wayland window and the agent's activation tokens
    libwayland-dev wayland-protocols libwayland-bin
    # the source revision recorded as COMMIT
    git
    # opening URLs and folders from the agent
    xdg-utils
)

if [ "$set_name" != run ]; then
    packages+=(
        # the demo's virtual desktop, driving it and looking at it; its menu read through the
        # accessibility bus
        xvfb icewm x11-utils xdotool imagemagick fonts-dejavu-core dbus procps
        at-spi2-core python3 python3-gi python3-pyatspi gir1.2-atspi-2.0
    )
fi

if [ "$set_name" = test ]; then
    runtime="$(clang_runtime)"
    kded="$(first_offered kded6 kded5)"
    if [ "$kded" = kded6 ]; then plasma_qt_wayland=qt6-wayland; else plasma_qt_wayland=qtwayland5; fi
    packages+=(
        # fuzzing and sanitizers
        clang "$runtime"
        # clicks for the click-to-menu benchmark
        libxcb-xtest0-dev
        # tests and benchmarks
        googletest libgtest-dev libgmock-dev libbenchmark-dev
        # more window managers, and the X settings tools
        openbox i3-wm x11-xserver-utils dbus-x11
        # a panel that shows tray icons over D-Bus (StatusNotifierItem), and its settings daemon
        xfce4-panel xfconf
        # LXQt's panel (the same over D-Bus, drawing the menu with Qt), the platform theme that
        # sets its style, and KDE's Breeze style to draw it in as Plasma does
        lxqt-panel lxqt-qtplugin kde-style-breeze
        # checking what is installed: the desktop entry, the AppStream metainfo
        desktop-file-utils appstream
        # the Debian package: cpack's dpkg-shlibdeps (dpkg-dev) reads the program with file;
        # lintian checks the package, debootstrap makes the clean root it is installed in
        file dpkg-dev fakeroot lintian debootstrap man-db
        # a real notification server, and checking and starting the autostart entry
        dunst libglib2.0-bin
        # a certificate for the TLS server of the update check's tests
        openssl
        # the real Chromium, whose process model Claude Desktop shares
        chromium
        # Wayland sessions for the tests, each with XWayland and a tray host: sway and KDE's
        # compositor with waybar's tray, GNOME Shell with the AppIndicator extension;
        # screenshots on wlroots; getcap, to tell whether kwin_wayland's file capabilities let
        # it start here
        sway waybar grim kwin-wayland xwayland gnome-shell gnome-shell-extension-appindicator libcap2-bin
        # Plasma's own panel on KWin, its tray host: the shell, its desktop layout, the daemons
        # it needs (activities, kded with the StatusNotifierWatcher) and the Wayland platform
        # of the Qt the shell is built on (Plasma 6 on Qt 6, Plasma 5 on Qt 5)
        plasma-workspace plasma-desktop kactivitymanagerd
        "$kded" "$plasma_qt_wayland"
        # KWin's fake input, for the tests' clicks on the panel
        plasma-wayland-protocols
    )
fi

missing=()
for package in "${packages[@]}"; do
    if [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" != "install ok installed" ]; then
        missing+=("$package")
    fi
done

if [ "$list_only" -eq 1 ]; then
    [ ${#missing[@]} -eq 0 ] || printf '%s\n' "${missing[@]}"
    exit 0
fi
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
apt_waiting_for_lock apt-get update
apt_waiting_for_lock apt-get install -y --no-install-recommends "${missing[@]}"
