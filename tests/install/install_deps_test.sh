#!/usr/bin/env bash
# scripts/install-deps.sh against stand-ins for apt-cache, apt-get and dpkg-query that play a
# release's package lists: which names it picks where releases differ, what each set holds, and
# how it waits for a package lock another program holds.
#
#   install_deps_test.sh <source folder>
set -uo pipefail

script="$1/scripts/install-deps.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/qv-install-deps.XXXXXX")"
trap 'rm -rf -- "$work"' EXIT
failures=0
# Not as root the script installs through sudo, which the stand-ins cannot play.
[ "$(id -u)" -eq 0 ] || { echo "SKIPPED: the install path runs apt-get through sudo when not root"; exit 77; }
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The stand-ins read the release from files in its folder: "absent" (the names its lists do not
# offer, one a line), "clang" (what the clang package depends on), "installed", and "locked"
# (how many more apt-get calls find the lock held).
mkdir -p "$work/bin"
cat >"$work/bin/apt-cache" <<'EOF'
#!/bin/sh
release="$QV_TEST_RELEASE"
case "$1" in
policy)
    echo "$2:"
    if grep -qx "$2" "$release/absent"; then echo "  Candidate: (none)"; else echo "  Candidate: 1.0"; fi ;;
depends)
    echo "$2"
    echo "  Depends: $(cat "$release/clang")" ;;
esac
EOF
cat >"$work/bin/dpkg-query" <<'EOF'
#!/bin/sh
for last; do :; done
grep -qx "$last" "$QV_TEST_RELEASE/installed" || exit 1
case "$*" in
*Depends*) cat "$QV_TEST_RELEASE/clang" ;;
*) printf 'install ok installed' ;;
esac
EOF
cat >"$work/bin/apt-get" <<'EOF'
#!/bin/sh
release="$QV_TEST_RELEASE"
locked="$(cat "$release/locked")"
if [ "$locked" -gt 0 ]; then
    echo $((locked - 1)) >"$release/locked"
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)" >&2
    exit 100
fi
echo "$*" >>"$release/apt-get.log"
EOF
chmod 755 "$work/bin/"*

# A release: its lists offer every package but the given ones.
release() {
    local folder="$work/$1" clang="$2"
    shift 2
    mkdir -p "$folder"
    printf '%s\n' "$@" >"$folder/absent"
    echo "$clang" >"$folder/clang"
    : >"$folder/installed"
    echo 0 >"$folder/locked"
    : >"$folder/apt-get.log"
    echo "$folder"
}
# Runs the script in a release; prints the packages it asked apt-get to install, one a line.
install_deps() {
    local folder="$1"
    shift
    env PATH="$work/bin:$PATH" QV_TEST_RELEASE="$folder" QV_APT_LOCK_RETRY=0 "$@"
}
asked_for() { grep '^install' "$1/apt-get.log" | tr ' ' '\n' | grep -vE '^(install|-y|--no-install-recommends)$'; }

# Where releases differ, each gets its own names.
while read -r name clang absent expected; do
    # shellcheck disable=SC2086  # the list's commas become words
    folder="$(release "$name" "$clang" ${absent//,/ })"
    install_deps "$folder" "$script" test >"$work/$name.out" 2>&1 || { cat "$work/$name.out"; fail "$name: the script failed"; continue; }
    for package in ${expected//,/ }; do
        asked_for "$folder" | grep -qx "$package" || fail "$name: $package was not installed"
    done
    for package in libclang-rt-14-dev libclang-rt-19-dev kded5 kded6 qtwayland5 qt6-wayland; do
        if asked_for "$folder" | grep -qx "$package" && [[ ",$expected," != *",$package,"* ]]; then
            fail "$name: $package was installed, which the release does not call for"
        fi
    done
done <<'EOF'
plasma5 clang-14 kded6,libclang-rt-19-dev libclang-rt-14-dev,kded5,qtwayland5
plasma6 clang-19 none libclang-rt-19-dev,kded6,qt6-wayland
EOF

# The sets: run builds and starts the agent; demo adds the virtual desktop; test adds the rest.
folder="$(release sets clang-14 kded6)"
for set in run demo test; do
    install_deps "$folder" "$script" --list "$set" >"$work/$set.list" || fail "--list $set failed"
done
grep -qx qt6-base-dev "$work/run.list" || fail "run does not build the agent"
for package in xvfb chromium gnome-shell lintian clang googletest; do
    grep -qx "$package" "$work/run.list" && fail "run installs $package"
done
grep -qx xvfb "$work/demo.list" || fail "demo has no virtual desktop"
grep -qx chromium "$work/demo.list" && fail "demo installs chromium"
comm -23 <(sort "$work/demo.list") <(sort "$work/test.list") | grep -q . && fail "test lacks some of demo"
[ -s "$folder/apt-get.log" ] && fail "--list asked apt-get for something: $(cat "$folder/apt-get.log")"
# Nothing missing, nothing done.
cp "$work/test.list" "$folder/installed"
install_deps "$folder" "$script" test >/dev/null || fail "an installed machine made the script fail"
[ -s "$folder/apt-get.log" ] && fail "with everything installed, apt-get was called: $(cat "$folder/apt-get.log")"

# A held lock is waited for, saying who holds it, then the install goes ahead.
folder="$(release locked clang-14 kded6)"
echo 3 >"$folder/locked"
if install_deps "$folder" "$script" run >"$work/locked.out" 2>&1; then
    grep -q "waiting for the package lock (held by process 4242 (unattended-upgr))" "$work/locked.out" ||
        fail "the wait does not say who holds the lock: $(cat "$work/locked.out")"
    asked_for "$folder" | grep -qx qt6-base-dev || fail "after the wait nothing was installed"
else
    cat "$work/locked.out"
    fail "the script failed while the lock was held for a while"
fi
# The wait is bounded.
folder="$(release held clang-14 kded6)"
echo 1000000 >"$folder/locked"
if install_deps "$folder" env QV_APT_LOCK_WAIT=0 "$script" run >"$work/held.out" 2>&1; then
    fail "a lock held for good did not make the script fail"
else
    grep -q "still held" "$work/held.out" || fail "giving up says nothing: $(cat "$work/held.out")"
fi

[ "$failures" -eq 0 ] && echo "install-deps checks passed"
exit "$failures"
