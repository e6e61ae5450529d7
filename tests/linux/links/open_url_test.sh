#!/usr/bin/env bash
# `quillvesper --open-url` without an agent: what it says and its exit status, for links it
# refuses and for environments without a display (an empty DISPLAY is none).
#
#   open_url_test.sh <quillvesper>
set -uo pipefail
agent="$1"
runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
failures=0

# expect <status> <message> <link> [VARIABLE=value...]: runs with only those variables besides
# HOME, PATH and a runtime directory where no agent listens.
expect() {
  local status="$1" message="$2" link="$3"
  shift 3
  local said
  said="$(env -i HOME="$runtime" PATH="$PATH" XDG_RUNTIME_DIR="$runtime" "$@" "$agent" --open-url "$link" 2>&1)"
  local got=$?
  if [ "$got" != "$status" ] || [ "$said" != "quillvesper: $message" ]; then
    echo "FAIL: $link with ${*:-no display variables}: status $got (expected $status), said: $said"
    failures=$((failures + 1))
  fi
}

no_display="No agent runs and there is no display to choose a profile on."
expect 1 "$no_display" "claude://login/x"
expect 1 "$no_display" "claude://login/x" DISPLAY=
expect 1 "$no_display" "claude://login/x" DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM=
expect 2 "The claude: link is not valid UTF-8." $'claude://x\xffy' DISPLAY=
expect 2 "The claude: link is not valid UTF-8." $'claude://caf\xc3' DISPLAY=
expect 2 "Only claude: links are accepted." "https://claude.ai" DISPLAY=
[ "$failures" = 0 ] && echo "all cases passed"
exit "$failures"
