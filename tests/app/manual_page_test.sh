#!/usr/bin/env bash
# The manual page renders without a warning and describes every option the program's own
# usage text names.
set -euo pipefail
program="$1"
page="$2"

warnings="$(man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)"
if [ -n "$warnings" ]; then
  echo "man warns about $page:"
  echo "$warnings"
  exit 1
fi
rendered="$(MANWIDTH=200 man -E UTF-8 -l "$page" 2>/dev/null)"
options="$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help | grep -oE -- '--[a-z-]+' | sort -u)"
[ -n "$options" ] || { echo "--help names no option"; exit 1; }
missing=0
for option in $options; do
  if ! grep -qE -- "(^| )${option}( |$|,)" <<<"$rendered"; then
    echo "the manual page does not describe $option"
    missing=1
  fi
done
exit "$missing"
