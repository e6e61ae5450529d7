#!/usr/bin/env bash
# Lays the stand-in Claude Desktop out as one of the ways Claude Desktop is installed on
# Linux, and prints the path a user would start it by.
#
#   install-layout.sh <layout> <program> <root> <home>
#
# <program> is the built stand-in; system-wide places go under <root>, a user's under <home>.
#   package    <root>/usr/lib/claude-desktop/claude-desktop, reached through the symbolic
#              link <root>/usr/bin/claude-desktop                   (the official package)
#   launcher   <root>/usr/lib/claude-desktop-unofficial/claude-desktop, started in the
#              background by the bash launcher <root>/usr/bin/claude-desktop-unofficial,
#              which waits for it                                   (community packages)
#   appimage   <home>/Applications/Claude-0.0.0-x86_64.AppImage: each start makes a fresh
#              "mount" ${TMPDIR:-/tmp}/.mount_ClaudeXXXXXX, sets APPIMAGE and APPDIR and runs
#              the bash AppRun there, which starts the program as its child
#   bundle     <home>/Applications/Claude.app/Contents/MacOS/Claude
#
# The launcher shells write every signal they catch to <data dir>/launcher-signals.
set -euo pipefail
layout="$1" program="$2" root="$3" home="$4"

# A hard link where the file system allows, else a copy.
place() {
    mkdir -p "$(dirname "$2")"
    ln -f "$1" "$2" 2>/dev/null || cp -f "$1" "$2"
}

# Shell text: the data directory the arguments "$@" name, as Claude Desktop takes it.
data_dir_text='dir="${XDG_CONFIG_HOME:-$HOME/.config}/Claude"
for argument in "$@"; do
    case "$argument" in --user-data-dir=*) dir="${argument#--user-data-dir=}"; break ;; esac
done'

# Shell text: wait for $child, writing down each caught TERM, INT or HUP.
wait_text='for caught in TERM INT HUP; do
    trap "echo \"\$\$ $caught\" >>\"\$dir/launcher-signals\"" "$caught"
done
while kill -0 "$child" 2>/dev/null; do wait "$child" || true; done'

case "$layout" in
package)
    place "$program" "$root/usr/lib/claude-desktop/claude-desktop"
    : >"$root/usr/lib/claude-desktop/chrome-sandbox"
    mkdir -p "$root/usr/lib/claude-desktop/resources" "$root/usr/bin"
    : >"$root/usr/lib/claude-desktop/resources/app.asar"
    ln -sfn ../lib/claude-desktop/claude-desktop "$root/usr/bin/claude-desktop"
    echo "$root/usr/bin/claude-desktop"
    ;;
launcher)
    place "$program" "$root/usr/lib/claude-desktop-unofficial/claude-desktop"
    mkdir -p "$root/usr/bin"
    cat >"$root/usr/bin/claude-desktop-unofficial" <<LAUNCHER
#!/bin/bash
# Starts Claude Desktop in the background and waits for it.
$data_dir_text
"$root/usr/lib/claude-desktop-unofficial/claude-desktop" --class=com.anthropic.Claude "\$@" &
child=\$!
$wait_text
LAUNCHER
    chmod 755 "$root/usr/bin/claude-desktop-unofficial"
    echo "$root/usr/bin/claude-desktop-unofficial"
    ;;
appimage)
    payload="$root/appimage-payload"
    place "$program" "$payload/usr/lib/claude-desktop/claude-desktop"
    cat >"$payload/AppRun" <<APPRUN
#!/bin/bash
# Starts the program as its child, as Claude Desktop's AppRun does.
$data_dir_text
"\$APPDIR/usr/lib/claude-desktop/claude-desktop" --no-sandbox "\$@" &
child=\$!
$wait_text
APPRUN
    chmod 755 "$payload/AppRun"
    image="$home/Applications/Claude-0.0.0-x86_64.AppImage"
    mkdir -p "$home/Applications"
    cat >"$image" <<IMAGE
#!/bin/bash
# What an AppImage's runtime does, as far as anyone can tell from outside: the image's
# contents in a fresh directory, APPIMAGE and APPDIR set, AppRun run as its child.
mount="\$(mktemp -d "\${TMPDIR:-/tmp}/.mount_ClaudeXXXXXX")"
cp -a "$payload/." "\$mount/" 2>/dev/null || cp -r "$payload/." "\$mount/"
export APPIMAGE="$image" APPDIR="\$mount"
$data_dir_text
"\$mount/AppRun" "\$@" &
child=\$!
$wait_text
rm -rf "\$mount"
IMAGE
    chmod 755 "$image"
    echo "$image"
    ;;
bundle)
    place "$program" "$home/Applications/Claude.app/Contents/MacOS/Claude"
    echo "$home/Applications/Claude.app"
    ;;
*)
    echo "unknown layout: $layout" >&2
    exit 2
    ;;
esac
