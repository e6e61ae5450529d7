#!/usr/bin/env bash
# Installs the built agent into a temporary prefix that holds a file of someone else's in a
# shared folder, runs the `uninstall` target, and checks that every installed file and the
# program's own folders are gone and the other file is still there; a second run removes
# nothing and still succeeds. The build folder's own install manifest is kept as it was.
#
#   uninstall_test.sh <build folder>
set -uo pipefail

build="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/qv-uninstall.XXXXXX")"
manifest="$build/install_manifest.txt"
. "$(dirname "$0")/kept_manifest.sh"
keep_manifest "$build" "$work"
cleanup() {
    restore_manifest
    rm -rf -- "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

prefix="$work/prefix"
mkdir -p "$prefix/share/applications"
echo "[Desktop Entry]" >"$prefix/share/applications/someone-else.desktop"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
installed="$(wc -l <"$manifest")"
[ "$installed" -gt 10 ] || fail "the manifest lists only $installed files"
[ -x "$prefix/bin/quillvesper" ] || fail "the agent was not installed"

cmake --build "$build" --target uninstall >"$work/uninstall.log" 2>&1 || { cat "$work/uninstall.log"; fail "uninstall"; }
while IFS= read -r file; do
    [ -e "$file" ] || [ -L "$file" ] && fail "left after uninstall: $file"
done <"$manifest"
for folder in share/quillvesper share/doc/quillvesper; do
    [ -e "$prefix/$folder" ] && fail "left after uninstall: the folder $folder"
done
[ -s "$prefix/share/applications/someone-else.desktop" ] || fail "uninstall removed a file it had not installed"
left="$(find "$prefix" -type f ! -name someone-else.desktop)"
[ -z "$left" ] || fail "files left in the prefix: $left"

cmake --build "$build" --target uninstall >"$work/again.log" 2>&1 || { cat "$work/again.log"; fail "a second uninstall failed"; }
grep -q "Already gone" "$work/again.log" || fail "a second uninstall did not say the files were gone"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "PASSED: uninstall removes the $installed installed files and the program's folders, and nothing else"
