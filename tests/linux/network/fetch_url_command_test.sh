#!/usr/bin/env bash
# `quillvesper --fetch-url`, the update check's helper: the body of a success on standard
# output with status 0; status 1 and no output for an error answer, an unreachable server or an
# answer past the size of a version file; status 2 at once for an address that is not http(s).
#   fetch_url_command_test.sh <quillvesper> <version_server.py>
set -euo pipefail
agent="$1" server="$2"
ports="$(mktemp)"
python3 "$server" >"$ports" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null; rm -f "$ports" "$ports.err"' EXIT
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
# An address of another kind is refused at once, with a message and status 2.
for url in file:///etc/passwd ftp://127.0.0.1/VERSION "data:text/plain,1.2.3" "not a url"; do
    status=0
    body="$(timeout 30 "$agent" --fetch-url "$url" 2>"$ports.err")" || status=$?
    [ "$status" = 2 ] && [ -z "$body" ] || fail "'$url' gave status $status and '$body'"
    grep -q "is not an http or https address" "$ports.err" || fail "'$url' said: $(cat "$ports.err")"
done

# The exit status of a run, or "hung", and the helper's largest resident size in KiB.
peak() { python3 -c 'import resource, subprocess, sys
try:
    status = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120).returncode
except subprocess.TimeoutExpired:
    status = "hung"
print(status, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"; }
# A chunked answer that never says its length is read no further than a version file can be:
# it fails, and the helper holds no more than a small answer takes.
read -r status small < <(peak "$agent" --fetch-url "http://127.0.0.1:$port/newer")
[ "$status" = 0 ] || fail "the small answer gave status $status"
read -r status endless < <(peak "$agent" --fetch-url "http://127.0.0.1:$port/endless")
[ "$status" = 1 ] || fail "the endless answer gave status $status"
[ $((endless - small)) -lt 16384 ] || fail "the endless answer took $endless KiB at its peak, a small one $small KiB"
echo "ok"
