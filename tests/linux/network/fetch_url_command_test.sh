#!/usr/bin/env bash
# `quillvesper --fetch-url`, the update check's helper: the body of a success on standard
# output with status 0; status 1 and no output for an error answer or an unreachable server.
#   fetch_url_command_test.sh <quillvesper> <version_server.py>
set -euo pipefail
agent="$1" server="$2"
ports="$(mktemp)"
python3 "$server" >"$ports" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null; rm -f "$ports"' EXIT
until [ -s "$ports" ]; do sleep 0.05; done
port="$(head -1 "$ports")"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The download runs in a helper program; the agent itself needs no network library, directly or
# through another library.
if ldd "$agent" | grep -E 'libQt6Network|libssl|libgssapi|libproxy'; then fail "the agent links the above"; fi

# No display is needed: the helper is no GUI application.
body="$(env -u DISPLAY -u WAYLAND_DISPLAY "$agent" --fetch-url "http://127.0.0.1:$port/newer")" || fail "success gave $?"
[ "$body" = "1.3.0" ] || fail "body '$body'"
for page in notfound error; do
    status=0
    body="$(env -u DISPLAY "$agent" --fetch-url "http://127.0.0.1:$port/$page")" || status=$?
    [ "$status" = 1 ] && [ -z "$body" ] || fail "/$page gave status $status and '$body'"
done
status=0
"$agent" --fetch-url "http://127.0.0.1:1/VERSION" >/dev/null || status=$?
[ "$status" = 1 ] || fail "an unreachable server gave status $status"
echo "ok"
