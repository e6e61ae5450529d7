#!/usr/bin/env bash
# Runs the tray agent's benchmarks and prints their figures:
#
#   bench/run-ui-bench.sh [build directory]        (default: build-release/, a Release build)
#
#   1. Reconciling and opening the menu: LiveState::reconcile() and AppDelegate::menuNeedsUpdate()
#      over 1,000+ processes next to the bare /proc scan (bench_reconcile, bench_menu_needs_update;
#      goals: reconcile ten times below the scan and under 1 ms; the menu within 1.3 x).
#   2. Start-up: time from start to the tray icon docked, and resident memory a few seconds
#      later, of the agent next to a bare Qt tray program, with the update check run at start
#      (against a loopback TLS server) and without it (QV_BENCH_RUNS runs each, default 5;
#      goals within 1.5 x and 1.2 x). The agent starts with one stand-in copy running, as it
#      usually finds Claude Desktop, so no start-up picker is shown.
#   3. A click on the icon until the menu is mapped, with 20 profiles, one copy running and
#      1,000 extra sleeping processes, next to a bare Qt tray (qv_click_to_menu; QV_CLICK_ROUNDS
#      rounds, default 41; goal agent <= 1.5 x bare + 3 ms).
#   4. Idle: CPU time and wake-ups (context switches, all threads) of the agent over
#      QV_IDLE_SECONDS (default 60) with three stand-in copies running and nothing happening
#      (goal: no wake-ups of its own, under 0.1 %).
#
# Every ratio is the median of per-round ratios of rounds that interleave the floor and the
# agent, so load elsewhere on the machine falls on both alike. Steps 2-4 run on a private
# virtual desktop (scripts/virtual-desktop.sh), with the stand-in Claude Desktop copied into a
# temporary home.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# The update check of the benchmarked agent asks this loopback server, never the published file.
version_port=47913

if [ "${1:-}" != "--on-desktop" ]; then
    build="$(cd "${1:-$here/build-release}" 2>/dev/null && pwd || echo "${1:-$here/build-release}")"
    "$here/scripts/install-deps.sh"
    if [ ! -f "$build/build.ninja" ]; then
        cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF \
            "-DQV_VERSION_URL=https://127.0.0.1:$version_port/VERSION" >/dev/null
    fi
    cmake --build "$build" --parallel "${QV_BENCH_JOBS:-6}" --target quillvesper qv_standin bench_reconcile \
        bench_menu_needs_update bench_bare_tray qv_tray_startup qv_click_to_menu >/dev/null
    echo "== 1. Reconciling and opening the menu next to the bare scan"
    "$build/bin/bench_reconcile" --benchmark_min_time=0.05 2>/dev/null | grep -E "^(process table|reconcile:|reconcile after|reconcile goal:)"
    "$build/bin/bench_menu_needs_update" --benchmark_min_time=0.05 2>/dev/null |
        grep -E "^(process table|menuItemsOnly:|menuNeedsUpdate:)"
    exec "$here/scripts/virtual-desktop.sh" "$BASH" "$0" --on-desktop "$build"
fi

build="$2"
runs="${QV_BENCH_RUNS:-5}"
idle_seconds="${QV_IDLE_SECONDS:-60}"
home="$(mktemp -d "${TMPDIR:-/tmp}/qv-ui-bench.XXXXXX")"
claude="$home/Applications/Claude.app/Contents/MacOS/Claude"
copies=()
agent=""
server=""

cleanup() {
    local pid
    [ -n "$agent" ] && kill "$agent" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null
    for pid in "${copies[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf -- "$home"
}
trap cleanup EXIT

# A copy of the stand-in of its own, so that no other stand-in on the machine counts as ours.
mkdir -p "$home/Applications" "$home/.quillvesper"
cp -a "$build/standin/Claude.app" "$home/Applications/"
for name in alpha beta gamma; do
    printf '{ "paths" : { "code" : "data/%s/code", "desktop" : "data/%s/app" } }\n' "$name" "$name" \
        >"$home/.quillvesper/$name.json"
done
export HOME="$home" XDG_CONFIG_HOME="$home/.config"
unset CLAUDE_CONFIG_DIR

# Starts a stand-in copy (no argument: the default profile) and waits for its record.
start_copy() {
    local dir="$home/.config/Claude"
    if [ $# -gt 0 ]; then
        dir="$home/.quillvesper/data/$1/app"
        mkdir -p "$dir" "$home/.quillvesper/data/$1/code"
        CLAUDE_CONFIG_DIR="$home/.quillvesper/data/$1/code" "$claude" "--user-data-dir=$dir" >/dev/null 2>&1 &
    else
        "$claude" >/dev/null 2>&1 &
    fi
    copies+=("$!")
    local tenths=100
    # Up once it has recorded itself with its window.
    until grep -q "\"pid\": $!" "$dir/standin.json" 2>/dev/null && grep -q '"window": [0-9]' "$dir/standin.json"; do
        tenths=$((tenths - 1))
        [ "$tenths" -gt 0 ] || { echo "the stand-in did not come up" >&2; exit 1; }
        sleep 0.1
    done
}

stop_copies() {
    local pid
    for pid in "${copies[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${copies[@]}"; do wait "$pid" 2>/dev/null || true; done
    copies=()
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }

# The loopback TLS server the update check asks (a self-signed certificate the agent is told to
# trust, as it would trust the published file's).
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1" \
    -keyout "$home/tls.key" -out "$home/tls.crt" >/dev/null 2>&1
openssl s_server -quiet -accept "127.0.0.1:$version_port" -cert "$home/tls.crt" -key "$home/tls.key" -www \
    >/dev/null 2>&1 &
server=$!
export SSL_CERT_FILE="$home/tls.crt"

# The agent's defaults: the update check due at start (never checked), or turned off.
defaults() {
    mkdir -p "$home/.config/quillvesper"
    if [ "$1" = with ]; then
        rm -f "$home/.config/quillvesper/defaults.json"
    else
        printf '{ "AutomaticUpdateCheckEnabled": { "type": "bool", "value": false } }\n' \
            >"$home/.config/quillvesper/defaults.json"
    fi
}

# Median of the per-run ratios of the two columns of "<floor> <agent>" lines.
ratio_median() { awk '{ print $2 / $1 }' | median; }
column_median() { awk -v c="$1" '{ print $c }' | median; }

echo "== 2. Start-up to the tray icon and resident memory ($runs interleaved runs each, medians)"
start_copy
for check in without with; do
    times="" memory=""
    for _ in $(seq "$runs"); do
        defaults "$check"
        bare="$("$build/bin/qv_tray_startup" 3000 "$build/bin/bench_bare_tray" 2>/dev/null)"
        line="$("$build/bin/qv_tray_startup" 3000 "$build/bin/quillvesper" 2>/dev/null)"
        times+="$(field startup_ms <<<"$bare") $(field startup_ms <<<"$line")"$'\n'
        memory+="$(field rss_kb <<<"$bare") $(field rss_kb <<<"$line")"$'\n'
    done
    times="${times%$'\n'}" memory="${memory%$'\n'}"
    echo "   runs $check the update check (bare agent): ms $(tr '\n' ';' <<<"$times"); kB $(tr '\n' ';' <<<"$memory")"
    printf '   start to tray icon, %s the update check: bare %.1f ms, agent %.1f ms, ratio %.2fx (goal <= 1.50x)\n' \
        "$check" "$(column_median 1 <<<"$times")" "$(column_median 2 <<<"$times")" "$(ratio_median <<<"$times")"
    printf '   resident memory, %s the update check: bare %.1f MB, agent %.1f MB, ratio %.2fx (goal <= 1.20x)\n' \
        "$check" "$(awk '{ print $1 / 1024 }' <<<"$memory" | median)" "$(awk '{ print $2 / 1024 }' <<<"$memory" | median)" \
        "$(ratio_median <<<"$memory")"
done
stop_copies
defaults without

echo "== 3. Click on the icon to the menu mapped: 20 profiles, one copy, 1,000 extra processes"
for i in $(seq -w 1 17); do
    printf '{ "paths" : { "code" : "data/p%s/code", "desktop" : "data/p%s/app" } }\n' "$i" "$i" \
        >"$home/.quillvesper/p$i.json"
done
start_copy
"$build/bin/qv_click_to_menu" "${QV_CLICK_ROUNDS:-41}" 1000 "$build/bin/bench_bare_tray" "$build/bin/quillvesper" \
    2>/dev/null | sed 's/^/   /'
stop_copies
rm -f "$home"/.quillvesper/p*.json

echo "== 4. The idle agent over ${idle_seconds} s with three stand-in copies running"
for name in alpha beta gamma; do start_copy "$name"; done
"$build/bin/quillvesper" >/dev/null 2>&1 &
agent=$!
sleep 3  # start-up, the first reconciliation, the copies' windows seen
kill -0 "$agent" || { echo "the agent did not stay up" >&2; exit 1; }

ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$agent/stat"; }
# Context switches of every thread, one line each: "<tid>:<thread name> <switches>".
switches() {
    local task
    for task in /proc/"$agent"/task/*; do
        printf '%s:%s %s\n' "${task##*/}" "$(tr ' ' '_' <"$task/comm")" \
            "$(awk '/ctxt_switches/ { n += $2 } END { print n }' "$task/status")"
    done | sort
}
ticks_before="$(ticks)"
switches_before="$(switches)"
started="$(date +%s.%N)"
sleep "$idle_seconds"
ticks_after="$(ticks)"
switches_after="$(switches)"
ended="$(date +%s.%N)"
hz="$(getconf CLK_TCK)"
awk -v t0="$ticks_before" -v t1="$ticks_after" -v hz="$hz" -v s0="$started" -v s1="$ended" 'BEGIN {
    cpu = (t1 - t0) / hz
    printf "   CPU: %.2f s over %.1f s = %.3f %% (goal < 0.1 %%)\n", cpu, s1 - s0, 100 * cpu / (s1 - s0)
}'
join <(echo "$switches_before") <(echo "$switches_after") | awk '
    { d = $3 - $2; total += d; line = line sprintf(" %s %d", $1, d) }
    END { printf "   wake-ups (context switches): %d in all;%s\n", total, line }'
