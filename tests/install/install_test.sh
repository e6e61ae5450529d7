#!/usr/bin/env bash
# Installs the built agent into a temporary prefix, checks what is installed, validates the
# desktop entry and the AppStream metainfo, and starts the installed agent the way the
# application menu does (the entry's Exec line, the prefix's bin on PATH). Then builds the
# Debian package and checks its contents, its dependencies and that apt could install it here.
#
#   install_test.sh <build folder>
#
# Runs inside scripts/virtual-desktop.sh (the agent needs a display).
set -uo pipefail

build="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/qv-install.XXXXXX")"
agent_pid=""
failures=0
# The manifest of the user's own installation is put back afterwards.
. "$(dirname "$0")/kept_manifest.sh"
keep_manifest "$build" "$work"

cleanup() {
    if [ -n "$agent_pid" ] && kill -0 "$agent_pid" 2>/dev/null; then
        kill -TERM "$agent_pid"
        wait "$agent_pid" 2>/dev/null
    fi
    restore_manifest
    rm -rf -- "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Waits (up to $2 tenths of a second) for the command in $1 to succeed.
wait_for() {
    local tenths="$2"
    while [ "$tenths" -gt 0 ]; do
        eval "$1" && return 0
        sleep 0.1
        tenths=$((tenths - 1))
    done
    return 1
}

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; exit 1; }

for path in bin/quillvesper libexec/quillvesper/quillvesper-fetch-url share/applications/quillvesper.desktop \
    share/metainfo/io.github.quillvesper.metainfo.xml share/icons/hicolor/scalable/apps/quillvesper.svg \
    share/quillvesper/VERSION share/man/man1/quillvesper.1.gz share/doc/quillvesper/copyright \
    share/doc/quillvesper/changelog.gz; do
    [ -s "$prefix/$path" ] || fail "not installed: $path"
done
for size in 16 22 24 32 48 64 128 256; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/quillvesper.png"
    if [ ! -s "$png" ]; then
        fail "not installed: the ${size} px icon"
    elif [ "$(identify -format '%wx%h' "$png")" != "${size}x${size}" ]; then
        fail "the ${size} px icon is $(identify -format '%wx%h' "$png")"
    fi
done
[ "$(cat "$prefix/share/quillvesper/VERSION")" = "$(cat "$(dirname "$0")/../../VERSION")" ] || fail "VERSION differs"
if git -C "$(dirname "$0")" rev-parse HEAD >/dev/null 2>&1; then
    [ -s "$prefix/share/quillvesper/COMMIT" ] || fail "the build knows its commit but installed no COMMIT"
fi

desktop-file-validate "$prefix/share/applications/quillvesper.desktop" || fail "desktop-file-validate"
# The handler of claude:// links: installed, valid, out of menus.
links="$prefix/share/applications/quillvesper-links.desktop"
desktop-file-validate "$links" || fail "desktop-file-validate of the links entry"
grep -qx 'MimeType=x-scheme-handler/claude;' "$links" && grep -qx 'NoDisplay=true' "$links" ||
    fail "the links entry does not handle claude: links out of menus"
# The homepage named is the one the build was given, and none without one: no address is made up.
homepage="$(sed -n 's/^QV_HOMEPAGE_URL:STRING=//p' "$build/CMakeCache.txt")"
metainfo="$prefix/share/metainfo/io.github.quillvesper.metainfo.xml"
named="$(sed -n 's:.*<url type="homepage">\(.*\)</url>.*:\1:p' "$metainfo" | sed 's/&lt;/</g; s/&amp;/\&/g')"
[ "$named" = "$homepage" ] || fail "the metainfo names the homepage '$named'; the build was given '$homepage'"
# Valid, with one exception: a build given no homepage names none, which Debian 13's validator
# warns of (Debian 12's does not know the check). Every other warning or error fails.
if ! appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1; then
    # A failure that names no finding (an unreadable file) is kept whole.
    findings="$(grep -E '^[EW]: ' "$work/appstream.log" || cat "$work/appstream.log")"
    grep -q '<url type="homepage">' "$metainfo" || findings="$(grep -vE '^W: [^ ]+ url-homepage-missing$' <<<"$findings")"
    [ -z "$findings" ] || { cat "$work/appstream.log"; fail "appstreamcli validate"; }
fi

# Started as the application menu starts it, in a home of its own.
exec_line="$(sed -n 's/^Exec=//p' "$prefix/share/applications/quillvesper.desktop")"
mkdir -p "$work/home/.config/quillvesper"
# No request to the project's real server for its latest version.
echo '{"AutomaticUpdateCheckEnabled": {"type": "bool", "value": false}}' >"$work/home/.config/quillvesper/defaults.json"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" PATH="$prefix/bin:$PATH" $exec_line \
    </dev/null >"$work/agent.log" 2>&1 &
agent_pid=$!
# It is up once it shows a window of its own (the start-up picker: nothing runs here).
if ! wait_for "xdotool search --pid $agent_pid --name quillvesper >/dev/null 2>&1" 150; then
    fail "the installed agent showed no window; it said: $(cat "$work/agent.log")"
fi
[ "$(readlink "/proc/$agent_pid/exe")" = "$prefix/bin/quillvesper" ] || fail "the entry started $(readlink "/proc/$agent_pid/exe")"
# The download runs in the helper: the agent maps no network library.
grep -q 'libQt6Network' "/proc/$agent_pid/maps" && fail "the installed agent maps Qt Network"
# The installed command reaches the installed helper (which answers 1 for an unreachable server).
status=0
"$prefix/bin/quillvesper" --fetch-url "http://127.0.0.1:1/VERSION" >/dev/null 2>"$work/fetch.log" || status=$?
[ "$status" = 1 ] && ! grep -q 'cannot start' "$work/fetch.log" || fail "--fetch-url gave $status: $(cat "$work/fetch.log")"
kill -TERM "$agent_pid" 2>/dev/null
wait "$agent_pid" 2>/dev/null
agent_pid=""

# The Debian package.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; fail "cpack -G DEB"; exit 1; }
deb="$(ls "$work"/package/quillvesper_*.deb 2>/dev/null | head -n1)"
if [ -z "$deb" ]; then
    fail "cpack made no quillvesper_*.deb: $(ls "$work/package")"
else
    contents="$(dpkg-deb -c "$deb")"
    for path in ./usr/bin/quillvesper ./usr/libexec/quillvesper/quillvesper-fetch-url ./usr/share/applications/quillvesper.desktop \
        ./usr/share/metainfo/io.github.quillvesper.metainfo.xml ./usr/share/icons/hicolor/48x48/apps/quillvesper.png; do
        grep -qF " $path" <<<"$contents" || fail "the package lacks $path"
    done
    grep -qE 'usr/(bin|lib)/.*(standin|Claude|test)' <<<"$contents" && fail "the package carries test files"
    [ "$(dpkg-deb -f "$deb" Homepage)" = "$homepage" ] || fail "the package's homepage is '$(dpkg-deb -f "$deb" Homepage)'"
    depends="$(dpkg-deb -f "$deb" Depends)"
    for package in libqt6widgets6 libqt6dbus6 libqt6network6 libxcb1 qt6-qpa-plugins; do
        grep -q "$package" <<<"$depends" || fail "Depends lacks $package: $depends"
    done
    # lintian at its default level has nothing to say; what --pedantic (with its informational
    # tags) still says is shown.
    if ! lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1; then
        cat "$work/lintian.log"
        fail "lintian: $(grep -cE '^(E|W):' "$work/lintian.log") errors and warnings"
    fi
    echo "lintian --pedantic --display-info says:"
    lintian --pedantic --display-info --fail-on none "$deb" 2>&1 | grep -v 'running with root privileges' | sed 's/^/    /'
    # The manual page reads without a warning.
    for path in ./usr/share/man/man1/quillvesper.1.gz ./usr/share/doc/quillvesper/copyright \
        ./usr/share/doc/quillvesper/changelog.gz; do
        grep -qF " $path" <<<"$contents" || fail "the package lacks $path"
    done
    manual="$(man --warnings -E UTF-8 -l "$prefix/share/man/man1/quillvesper.1.gz" 2>&1 >/dev/null)"
    [ -z "$manual" ] || fail "the manual page: $manual"
    # The changelog speaks of this version.
    changelog_version="$(zcat "$prefix/share/doc/quillvesper/changelog.gz" | sed -n '1s/^quillvesper (\([^)]*\)).*/\1/p')"
    [ "$changelog_version" = "$(cat "$(dirname "$0")/../../VERSION")" ] || fail "the changelog's version is $changelog_version"
    # Every dependency resolves on this Debian: apt would install it (simulated, nothing changes).
    apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log"; fail "apt-get cannot install the package"; }
fi

[ "$failures" -eq 0 ] && echo "install checks passed"
exit "$failures"
