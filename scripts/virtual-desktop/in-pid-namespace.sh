#!/usr/bin/env bash
# Runs a command on a private virtual desktop inside a pid namespace of its own, with /proc
# mounted for it, so that a test may choose the next pid (/proc/sys/kernel/ns_last_pid):
#
#   scripts/virtual-desktop/in-pid-namespace.sh <command> [arguments...]
#
# As root the namespace is made directly; otherwise inside a user namespace that maps this
# user to root (which the kernel must allow).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
map=()
[ "$(id -u)" = 0 ] || map=(--map-root-user)
exec unshare --pid --fork --mount-proc "${map[@]}" "$here/../virtual-desktop.sh" "$@"
