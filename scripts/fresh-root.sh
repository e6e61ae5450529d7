#!/usr/bin/env bash
# Runs a command of this checkout in a Debian root where nothing of the project's is installed,
# as on a new machine:
#
#   scripts/fresh-root.sh SUITE [COMMAND...]      SUITE: bookworm, trixie, ...; COMMAND: scripts/test.sh
#
# Needs root. The root is a debootstrap minbase of SUITE with what scripts/install-deps.sh names
# for the tests, made once and kept in QV_FRESH_ROOT_CACHE (default /var/tmp/quillvesper-roots)
# for the next run. Each run works on a throwaway layer over it (a copy where overlayfs is not
# to be had) holding a clone of the checkout's HEAD: what is not committed is not seen. Inside,
# / is a mount point of its own, /dev, /sys and /proc are the host's, /run and /tmp empty
# tmpfs, and the environment holds HOME, PATH and CI (and QV_BUILD_JOBS, QV_TEST_JOBS when set).
# Every mount is made in a mount namespace of the run's own, so none outlives it.
# Exits with the command's status.
# shellcheck disable=SC2317  # cleanup and run are called through trap and unshare
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

# The inside of a root prepared for use, run in the run's own mount namespace: the mounts, then
# the command under chroot with a clean environment.
enter() {
    local root="$1"
    shift
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount --rbind /sys "$root/sys"
    mount -t tmpfs tmpfs "$root/run"
    mount -t tmpfs tmpfs "$root/tmp"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    local environment=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin CI=true)
    [ -n "${QV_BUILD_JOBS:-}" ] && environment+=("QV_BUILD_JOBS=$QV_BUILD_JOBS")
    [ -n "${QV_TEST_JOBS:-}" ] && environment+=("QV_TEST_JOBS=$QV_TEST_JOBS")
    chroot "$root" /usr/bin/env -i "${environment[@]}" /bin/bash -c "$*" </dev/null
}
if [ "${1:-}" = --enter ]; then
    shift
    enter "$@"
    exit
fi
suite="${1:?usage: scripts/fresh-root.sh SUITE [COMMAND...]}"
shift
command="${*:-scripts/test.sh}"
cache="${QV_FRESH_ROOT_CACHE:-/var/tmp/quillvesper-roots}"
mirror="${QV_FRESH_ROOT_MIRROR:-http://deb.debian.org/debian}"
base="$cache/$suite"

say() { echo "fresh-root: $*" >&2; }
[ "$(id -u)" -eq 0 ] || { say "run as root"; exit 2; }
git -C "$here" rev-parse --verify -q HEAD >/dev/null || { say "$here is not a git checkout"; exit 2; }
command -v debootstrap >/dev/null || { say "no debootstrap (scripts/install-deps.sh installs it)"; exit 2; }
mkdir -p "$cache"

# A command in the root, in a mount namespace of its own.
in_own_mounts() { unshare --mount --propagation private "$BASH" "${BASH_SOURCE[0]}" --enter "$@"; }

# The base, made once (one maker at a time): minbase, then the test packages, so that a run
# installs only what was added since.
exec {lock}>"$cache/$suite.lock"
flock "$lock"
if [ ! -x "$base/usr/bin/cmake" ]; then
    say "making the $suite root in $base (once; this takes a while)"
    rm -rf --one-file-system -- "$base.making"
    debootstrap --variant=minbase "$suite" "$base.making" "$mirror" >"$cache/$suite.debootstrap.log" 2>&1 ||
        { say "debootstrap failed, see $cache/$suite.debootstrap.log"; exit 2; }
    mkdir -p "$base.making/root/deps/scripts"
    cp "$here/scripts/install-deps.sh" "$base.making/root/deps/scripts/"
    in_own_mounts "$base.making" "DEBIAN_FRONTEND=noninteractive /root/deps/scripts/install-deps.sh test && apt-get clean" ||
        { say "the $suite root's packages could not be installed"; exit 2; }
    rm -rf "$base.making/root/deps"
    mv "$base.making" "$base"
fi
flock -u "$lock"

work="$(mktemp -d "$cache/$suite.run.XXXXXX")"
cleanup() {
    if grep -qF " $work/" /proc/self/mounts; then
        say "something is still mounted under $work; left in place"
    else
        rm -rf --one-file-system -- "$work"
    fi
}
trap cleanup EXIT
mkdir "$work/upper" "$work/work" "$work/root"

# A layer over the base where overlayfs allows it, else a copy; both on the cache's file system.
run() {
    if mount -t overlay overlay -o "lowerdir=$base,upperdir=$work/upper,workdir=$work/work" "$work/root" 2>/dev/null; then
        root="$work/root"
    else
        cp -a "$base/." "$work/upper/"
        root="$work/upper"
    fi
    git clone -q "$here" "$root/root/project"
    enter "$root" "cd /root/project && $command"
}
export -f run enter say
export base work here command
status=0
unshare --mount --propagation private "$BASH" -c 'set -euo pipefail; run' || status=$?
exit "$status"
