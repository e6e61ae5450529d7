#!/usr/bin/env bash
# Fails when anything of the virtual desktops run in a build tree is still there:
#
#   scripts/virtual-desktop/check-clean.sh <build directory>
#
# Looks for processes started on a virtual desktop whose command ran in the build tree
# (QV_VIRTUAL_DESKTOP_RUN names the working directory first), processes of the stand-in
# Claude Desktop built there, and zombies whose parent is one of them. Meant to run alone,
# after the desktop tests (ctest: RUN_SERIAL, FIXTURES_CLEANUP).
set -uo pipefail

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: $0 <build directory>" >&2
    exit 2
fi
build="$(cd "$1" && pwd)"
standin="$build/standin/"

# An extended regular expression matching the build directory literally.
literal="$(printf '%s' "$build" | sed 's/[][\.*^$+?(){}|]/\\&/g')"

found=0
report() {
    local pid="$1" why="$2"
    printf 'left behind (%s): pid %s: %s\n' "$why" "$pid" "$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-200)"
    found=1
}

# A process under another root (a chroot running another checkout at the same path) is not
# this tree's, however alike its paths look.
same_root() { [ /proc/"$1"/root -ef /proc/self/root ]; }

declare -A ours=()
while IFS= read -r path; do
    pid="${path#/proc/}"
    pid="${pid%/environ}"
    [ "$pid" = "$$" ] && continue
    same_root "$pid" || continue
    ours[$pid]=1
    report "$pid" "started on a virtual desktop"
done < <(grep -lzE "^QV_VIRTUAL_DESKTOP_RUN=${literal}[/:]" /proc/[0-9]*/environ 2>/dev/null)
for exe in /proc/[0-9]*/exe; do
    target="$(readlink "$exe" 2>/dev/null)" || continue
    pid="${exe#/proc/}"
    pid="${pid%/exe}"
    if [[ "$target" == "$standin"* ]] && [ -z "${ours[$pid]:-}" ] && same_root "$pid"; then
        ours[$pid]=1
        report "$pid" "stand-in"
    fi
done
for stat in /proc/[0-9]*/stat; do
    line="$(cat "$stat" 2>/dev/null)" || continue
    rest="${line##*) }"
    state="${rest%% *}"
    rest="${rest#* }"
    parent="${rest%% *}"
    if [ "$state" = Z ] && [ -n "${ours[$parent]:-}" ]; then
        pid="${line%% *}"
        printf 'left behind (zombie): pid %s (%s), child of %s\n' "$pid" "${line#* }" "$parent" | cut -c1-200
        found=1
    fi
done

if [ "$found" -ne 0 ]; then
    exit 1
fi
echo "nothing left behind by the virtual desktops of $build"
