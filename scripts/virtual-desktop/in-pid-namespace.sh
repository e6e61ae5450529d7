#!/usr/bin/env bash
# Runs a command on a private virtual desktop inside a pid namespace of its own, with /proc
# mounted for it, so that a test may choose the next pid (/proc/sys/kernel/ns_last_pid):
#
#   scripts/virtual-desktop/in-pid-namespace.sh <command> [arguments...]
#
# As root the namespace is made directly; otherwise inside a user namespace that maps this
# user to root (which the kernel must allow).
#
# Where the machine cannot give such a namespace (/ is not a mount point, so its propagation
# cannot be made private; unprivileged user namespaces are restricted, as on Ubuntu 24.04), it
# says why and exits 77, which the tests count as skipped. Listing a test program's cases
# (--gtest_list_tests, at build time) needs neither namespace nor desktop and runs directly.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
skipped=77
for argument in "$@"; do
    [ "$argument" = --gtest_list_tests ] && exec "$@"
done
map=()
[ "$(id -u)" = 0 ] || map=(--map-root-user)
if ! reason="$(unshare --pid --fork --mount-proc "${map[@]}" true 2>&1)"; then
    echo "SKIPPED: this machine gives no pid namespace with its own /proc: ${reason:-unshare failed}"
    exit "$skipped"
fi
exec unshare --pid --fork --mount-proc "${map[@]}" "$here/../virtual-desktop.sh" "$@"
