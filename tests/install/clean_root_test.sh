#!/usr/bin/env bash
# Installs the built Debian package into a clean root of the Debian release it was built on
# (the one /etc/os-release names), as on a fresh machine: a
# debootstrap minbase root (made once, kept in the build folder) with only an X server, a
# D-Bus daemon and the X utilities added for the test. apt brings what the package depends
# on; the installed agent is started there on a virtual display; then the package is purged
# and its dependencies removed, and nothing of it may be left.
#
#   clean_root_test.sh <build folder>
#
# Exits 77 (skipped) when no clean root can be made on this machine: not root, no
# debootstrap, not a Debian release, or no way to reach deb.debian.org.
set -uo pipefail

# Real paths: a process in the root is known by its root's path as the kernel reports it.
build="$(realpath "$1")"
skip=77
cache="$(realpath -m "$build/clean-root")"
# shellcheck disable=SC1091
suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
minbase="$cache/minbase-$suite"
base="$cache/$suite"
archives="$cache/archives"
mirror=http://deb.debian.org/debian
tools=(xvfb x11-utils dbus)
failures=0
work=""

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
skipped() {
    echo "SKIPPED: a clean Debian ${suite:-} root cannot be made here: $*"
    exit "$skip"
}
# A command in the root, without the lock's descriptor: what it leaves running must not hold
# the lock.
in_root() {
    chroot "$1" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "${@:2}" 9>&-
}

# The processes whose root is this directory: the agent, its X server, its bus.
processes_in() {
    local pid
    for pid in /proc/[0-9]*; do
        [ "$(readlink "$pid/root" 2>/dev/null)" = "$1" ] && echo "${pid#/proc/}"
    done
}

leave_root() {
    local root="$1"
    [ -d "$root" ] || return 0
    local pids
    pids="$(processes_in "$root")"
    [ -n "$pids" ] && kill -KILL $pids 2>/dev/null
    mountpoint -q "$root/proc" && umount "$root/proc"
    mountpoint -q "$root/dev/pts" && umount "$root/dev/pts"
}

cleanup() {
    if [ -n "$work" ]; then
        leave_root "$work"
        rm -rf --one-file-system -- "$work"
    fi
}
trap cleanup EXIT

enter_root() {
    mount -t proc proc "$1/proc" || return 1
    mount -t devpts -o newinstance,ptmxmode=0666 devpts "$1/dev/pts" || return 1
    cp /etc/resolv.conf "$1/etc/resolv.conf"
}

[ "$(id -u)" -eq 0 ] || skipped "building and entering a root needs root"
[ -n "$suite" ] && [ -e "/usr/share/debootstrap/scripts/$suite" ] ||
    skipped "this machine's release (${suite:-none named}) is not one debootstrap makes"
command -v debootstrap >/dev/null || skipped "no debootstrap (scripts/install-deps.sh installs it)"
mkdir -p "$cache" "$archives"
# One run at a time makes the cached root.
exec 9>"$cache/lock"
flock 9

if [ ! -x "$base/usr/bin/Xvfb" ]; then
    if [ ! -x "$minbase/usr/bin/apt-get" ]; then
        rm -rf --one-file-system -- "$cache/making"
        debootstrap --variant=minbase "$suite" "$cache/making" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
            skipped "debootstrap failed: $(tail -n 3 "$cache/debootstrap.log")"
        mv "$cache/making" "$minbase"
    fi
    rm -rf --one-file-system -- "$cache/making"
    cp -a "$minbase" "$cache/making"
    work="$cache/making"
    enter_root "$work" || skipped "cannot mount /proc in a root"
    { in_root "$work" apt-get update && in_root "$work" apt-get install -y --no-install-recommends "${tools[@]}" &&
        in_root "$work" apt-get clean; } >"$cache/tools.log" 2>&1 ||
        skipped "the test's X server could not be installed: $(tail -n 3 "$cache/tools.log")"
    leave_root "$work"
    mv "$work" "$base"
    work=""
fi

# The package, as `cpack -G DEB` makes it.
package="$(mktemp -d "${TMPDIR:-/tmp}/qv-clean-root.XXXXXX")"
trap 'cleanup; rm -rf -- "$package"' EXIT
(cd "$package" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$package/out" >"$package/cpack.log" 2>&1) ||
    { cat "$package/cpack.log"; echo "FAIL: cpack -G DEB" >&2; exit 1; }
deb="$(ls "$package"/out/quillvesper_*.deb | head -n1)"

work="$cache/run.$$"
rm -rf --one-file-system -- "$work"
cp -a "$base" "$work"
enter_root "$work" || { echo "FAIL: cannot enter the root" >&2; exit 1; }
cp "$deb" "$work/tmp/quillvesper.deb"
# Packages fetched by earlier runs are not fetched again.
cp -n "$archives"/*.deb "$work/var/cache/apt/archives/" 2>/dev/null
in_root "$work" apt-get update >"$package/update.log" 2>&1 ||
    skipped "apt cannot reach $mirror: $(tail -n 3 "$package/update.log")"

# Everything in the root but what changes by itself: caches, apt's and dpkg's books, logs.
files_of_root() {
    (cd "$work" && find . -xdev \( -path ./proc -o -path ./dev -o -path ./tmp -o -path ./run -o -path ./var/cache \
        -o -path ./var/lib/apt -o -path ./var/lib/dpkg -o -path ./var/log -o -path ./etc/ld.so.cache \) -prune \
        -o -print | sort)
}
files_of_root >"$package/before"
packages_of_root() { in_root "$work" dpkg-query -W -f '${Package}\n' | sort; }
packages_of_root >"$package/packages-before"

if ! in_root "$work" apt-get install -y --no-install-recommends /tmp/quillvesper.deb >"$package/install.log" 2>&1; then
    cat "$package/install.log"
    fail "apt-get could not install the package in a clean Debian $suite"
else
    cp -n "$work"/var/cache/apt/archives/*.deb "$archives/" 2>/dev/null
    files_of_root >"$package/installed"
    echo "the package and what it depends on brought $(comm -13 "$package/before" "$package/installed" | wc -l) files" \
        "and directories to a root of $(wc -l <"$package/before")"
    for path in usr/bin/quillvesper usr/share/man/man1/quillvesper.1.gz usr/share/doc/quillvesper/copyright \
        usr/share/doc/quillvesper/changelog.gz usr/share/applications/quillvesper.desktop; do
        [ -s "$work/$path" ] || fail "not installed: /$path"
    done

    # The installed agent on a display of its own, with a session bus, in a fresh home: it
    # finds no Claude Desktop there and says so in a window of its own.
    cat >"$work/tmp/start-agent.sh" <<'START'
#!/bin/sh
mkdir -p /tmp/home/.config/quillvesper
echo '{"AutomaticUpdateCheckEnabled": {"type": "bool", "value": false}}' >/tmp/home/.config/quillvesper/defaults.json
mkfifo /tmp/displayfd
# -noreset: the polling below connects and leaves before the agent may have connected, and a
# server that resets when its last client leaves refuses whoever connects meanwhile.
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 3>/tmp/displayfd >/tmp/xvfb.log 2>&1 &
read display </tmp/displayfd
export DISPLAY=":$display" HOME=/tmp/home XDG_CONFIG_HOME=/tmp/home/.config XDG_RUNTIME_DIR=/tmp/runtime
mkdir -p -m 700 /tmp/runtime
dbus-run-session -- quillvesper >/tmp/agent.log 2>&1 &
tenths=150
while [ "$tenths" -gt 0 ]; do
    if xwininfo -root -tree 2>/dev/null | grep -q '"quillvesper"'; then
        echo "the agent shows a window"
        xwininfo -root -tree | grep '"quillvesper"' | head -n 3
        exit 0
    fi
    sleep 0.1
    tenths=$((tenths - 1))
done
echo "the agent showed no window; it said:"
cat /tmp/agent.log
echo "its X server said:"
cat /tmp/xvfb.log
exit 1
START
    chmod 755 "$work/tmp/start-agent.sh"
    if in_root "$work" /tmp/start-agent.sh >"$package/agent.log" 2>&1; then
        cat "$package/agent.log"
    else
        cat "$package/agent.log"
        fail "the installed agent did not start in the clean root"
    fi
    pids="$(processes_in "$work")"
    [ -n "$pids" ] && kill -TERM $pids 2>/dev/null
    for _ in $(seq 50); do [ -z "$(processes_in "$work")" ] && break; sleep 0.1; done
    for pid in $(processes_in "$work"); do
        [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = quillvesper ] && fail "the installed agent did not end on SIGTERM"
    done
    leave_root "$work"
    mount -t proc proc "$work/proc"
    mount -t devpts -o newinstance,ptmxmode=0666 devpts "$work/dev/pts"

    { in_root "$work" apt-get purge -y quillvesper && in_root "$work" apt-get autoremove --purge -y; } \
        >"$package/remove.log" 2>&1 || { cat "$package/remove.log"; fail "the package could not be removed"; }
    # What the install brought and autoremove keeps all the same (on Debian 13: libidn2-0 and
    # libunistring5) is purged by name, so that the comparison sees only what the package left.
    kept="$(comm -13 "$package/packages-before" <(packages_of_root))"
    if [ -n "$kept" ]; then
        echo "kept by autoremove, purged by name:" $kept
        # shellcheck disable=SC2086
        in_root "$work" apt-get purge -y $kept >>"$package/remove.log" 2>&1 ||
            { cat "$package/remove.log"; fail "what the package brought could not be removed"; }
    fi
    files_of_root >"$package/after"
    if ! diff -u "$package/before" "$package/after" >"$package/left"; then
        echo "left behind or taken away:"
        cat "$package/left"
        fail "installing and removing the package changed the root"
    else
        echo "purged with its dependencies, it leaves the root as it was: the same $(wc -l <"$package/after") entries"
    fi
    left="$(cd "$work" && find . -xdev \( -path ./proc -o -path ./tmp \) -prune -o -name '*quillvesper*' -print)"
    [ -z "$left" ] || fail "files of quillvesper remain: $left"
fi

[ "$failures" -eq 0 ] && echo "clean-root checks passed"
exit "$failures"
