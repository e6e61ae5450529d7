#!/usr/bin/env bash
# The virtual desktop's leftover check and processes that buses start on request:
#   desktop_buses_test.sh <python3>
# - a bus that the session bus started for a client is the desktop's, and so is what that bus
#   starts: the run passes, though the child is still running when the command ends (as the
#   accessibility registry is, started by the bus KWin 6 has the session bus start);
# - the same child, started through a bus the command started itself and left running, is the
#   command's leftover: the run fails and names it.
set -euo pipefail
python="$(command -v "$1")"  # the service files need its path
here="$(cd "$(dirname "$0")" && pwd)"
desktop="$here/../../scripts/virtual-desktop.sh"
services="$here/bus_services.py"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# The session bus starts the bus service from here (its service folders include XDG_DATA_HOME's).
mkdir -p "$work/share/dbus-1/services" "$work/desktop-bus" "$work/own-bus"
printf '[D-BUS Service]\nName=org.qv.test.Bus\nExec=%s %s bus-service %s\n' \
    "$python" "$services" "$work/desktop-bus" >"$work/share/dbus-1/services/org.qv.test.Bus.service"

echo "-- what a bus of the desktop starts is the desktop's"
status=0
XDG_DATA_HOME="$work/share" "$desktop" "$python" "$services" client >"$work/child" 2>"$work/stderr" || status=$?
cat "$work/stderr" >&2
[ "$status" -eq 0 ] || fail "the run failed ($status)"
[ -s "$work/child" ] || fail "the client did not reach the child"
! grep -q "left processes behind" "$work/stderr" || fail "the desktop's own child was taken for a leftover"
[ ! -e "/proc/$(cat "$work/child")" ] || fail "the child $(cat "$work/child") outlived the desktop"

echo "-- what a bus of the command starts is the command's"
status=0
XDG_DATA_HOME="$work/share" "$desktop" "$python" "$services" own-bus-client "$work/own-bus" >"$work/child" 2>"$work/stderr" ||
    status=$?
cat "$work/stderr" >&2
[ -s "$work/child" ] || fail "the client did not reach the child"
[ "$status" -ne 0 ] || fail "the run passed with the command's bus and child left running"
grep -q "left processes behind" "$work/stderr" || fail "no leftovers reported"
grep -qE "pid $(cat "$work/child") .*bus_services.py child" "$work/stderr" || fail "the child was not named"
[ ! -e "/proc/$(cat "$work/child")" ] || fail "the child $(cat "$work/child") outlived the desktop"
echo "PASSED"
