#!/usr/bin/env bash
# Runs the tray agent's benchmarks and prints their figures:
#
#   bench/run-ui-bench.sh [build directory]        (default: build/)
#
#   1. Opening the menu: AppDelegate::menuNeedsUpdate() over 1,000+ processes next to the bare
#      /proc scan (bench_menu_needs_update; goal within 1.5 x).
#   2. Start-up: time from start to the tray icon docked, and resident memory a second later,
#      of the agent next to a bare Qt tray program (medians of QV_BENCH_RUNS runs, default 5;
#      goals within 1.5 x and 1.2 x). The agent starts with one stand-in copy running, as it
#      usually finds Claude Desktop, so no start-up picker is shown.
#   3. Idle: CPU time and wake-ups (context switches, all threads) of the agent over
#      QV_IDLE_SECONDS (default 60) with three stand-in copies running and nothing happening
#      (goal: no wake-ups of its own, under 0.1 %).
#
# Steps 2 and 3 run on a private virtual desktop (scripts/virtual-desktop.sh), with the
# stand-in Claude Desktop copied into a temporary home.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

if [ "${1:-}" != "--on-desktop" ]; then
    build="$(cd "${1:-$here/build}" 2>/dev/null && pwd || echo "${1:-$here/build}")"
    QV_BUILD_DIR="$build" "$here/scripts/build.sh" --target quillvesper qv_standin \
        bench_menu_needs_update bench_bare_tray qv_tray_startup >/dev/null
    echo "== 1. Opening the menu (menuNeedsUpdate) next to the bare scan"
    "$build/bin/bench_menu_needs_update" 2>/dev/null | grep -E "^(process table|floor )"
    exec "$here/scripts/virtual-desktop.sh" "$BASH" "$0" --on-desktop "$build"
fi

build="$2"
runs="${QV_BENCH_RUNS:-5}"
idle_seconds="${QV_IDLE_SECONDS:-60}"
home="$(mktemp -d "${TMPDIR:-/tmp}/qv-ui-bench.XXXXXX")"
claude="$home/Applications/Claude.app/Contents/MacOS/Claude"
copies=()
agent=""

cleanup() {
    local pid
    [ -n "$agent" ] && kill "$agent" 2>/dev/null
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

echo "== 2. Start-up to the tray icon and resident memory ($runs runs each, medians)"
start_copy
bare_ms=() bare_kb=() agent_ms=() agent_kb=()
for _ in $(seq "$runs"); do
    line="$("$build/bin/qv_tray_startup" 1000 "$build/bin/bench_bare_tray" 2>/dev/null)"
    bare_ms+=("$(field startup_ms <<<"$line")") bare_kb+=("$(field rss_kb <<<"$line")")
    line="$("$build/bin/qv_tray_startup" 1000 "$build/bin/quillvesper" 2>/dev/null)"
    agent_ms+=("$(field startup_ms <<<"$line")") agent_kb+=("$(field rss_kb <<<"$line")")
done
stop_copies
bms="$(printf '%s\n' "${bare_ms[@]}" | median)" bkb="$(printf '%s\n' "${bare_kb[@]}" | median)"
ams="$(printf '%s\n' "${agent_ms[@]}" | median)" akb="$(printf '%s\n' "${agent_kb[@]}" | median)"
echo "   runs, bare tray: ${bare_ms[*]} ms; ${bare_kb[*]} kB"
echo "   runs, agent:     ${agent_ms[*]} ms; ${agent_kb[*]} kB"
awk -v bms="$bms" -v ams="$ams" -v bkb="$bkb" -v akb="$akb" 'BEGIN {
    printf "   start to tray icon: bare %.1f ms, agent %.1f ms, ratio %.2fx (goal <= 1.50x)\n", bms, ams, ams / bms
    printf "   resident memory:    bare %.1f MB, agent %.1f MB, ratio %.2fx (goal <= 1.20x)\n",
        bkb / 1024, akb / 1024, akb / bkb
}'

echo "== 3. The idle agent over ${idle_seconds} s with three stand-in copies running"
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
