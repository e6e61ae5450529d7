#!/usr/bin/env bash
# Runs the tray agent's benchmarks and prints each figure as one line:
#
#   <figure>: floor <x>, project <y>, ratio <r>x (quartiles <q1>-<q3>; goal <goal>: yes|NO) ...
#
#   bench/run-ui-bench.sh [build directory]        (default: build-release/, a Release build)
#
# The ratio is the median of per-round ratios of rounds that interleave the floor and the agent,
# so load elsewhere on the machine falls on both alike; the quartiles are those of the same
# per-round ratios. Everything it runs is built first in the build directory's own Release
# configuration (tests off). The floors: the bare /proc scan (readdir and every /proc/<pid>/exe
# link), a bare Qt 6 tray program (bench_bare_tray: a QSystemTrayIcon and a QMenu) and a bare xcb
# follower (see bench/TagFollow.cpp).
#
#   1. Reconciling (bench_reconcile): with 1, 10, 20, 100 and 1,000 profiles, after one profile
#      file changed and after a lock was made or removed with 1,000, and after ids were handed out
#      meanwhile; opening the menu
#      (bench_menu_needs_update). Over 1,000+ processes.
#   2. Start-up, the update check included (against a loopback TLS server): start to the tray
#      icon docked, resident and private (dirty) memory and the libraries mapped a few seconds
#      later (QV_BENCH_RUNS interleaved runs, default 7). The agent starts with one stand-in copy
#      running, as it usually finds Claude Desktop, so no start-up picker is shown.
#   3. A click on the icon until the menu is mapped, with 20 profiles and one copy running, with
#      0 extra processes (QV_MENU_OPENINGS rounds, default 100), with 2,000 extra sleeping
#      processes (QV_CLICK_ROUNDS, default 41), and with three profiles' copies running beside it,
#      each with its own identity and window (QV_CLICK_ROUNDS); the resident memory after those 100
#      openings and after the Manage window was shown and closed (QV_MEMORY_RUNS runs, default 3),
#      next to the bare tray as it is and after it showed and closed a comparable window of its own.
#   4. A tag following its window's move, 50 windows, end to end (bench_tag_follow).
#   5. Idle: CPU time and wake-ups of the agent over QV_IDLE_SECONDS (default 60) with three
#      stand-in copies running and nothing happening (goal: no wake-ups of its own, under 0.1 %).
#
# Steps 2-5 run on a private virtual desktop (scripts/virtual-desktop.sh), with the stand-in
# Claude Desktop copied into a temporary home. QV_BENCH_STEPS=3,5 runs only those steps.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# The update check of the benchmarked agent asks this loopback server, never the published file.
version_port=47913
# QV_BENCH_STEPS picks the numbered steps to run, as a comma-separated list (default: all).
step() { [[ ",${QV_BENCH_STEPS:-1,2,3,4,5}," == *",$1,"* ]]; }

if [ "${1:-}" != "--on-desktop" ]; then
    build="$(cd "${1:-$here/build-release}" 2>/dev/null && pwd || echo "${1:-$here/build-release}")"
    "$here/scripts/install-deps.sh"
    if [ ! -f "$build/build.ninja" ]; then
        cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF \
            "-DQV_VERSION_URL=https://127.0.0.1:$version_port/VERSION" >/dev/null
    fi
    cmake --build "$build" --parallel "${QV_BENCH_JOBS:-6}" --target quillvesper quillvesper-fetch-url qv_standin \
        bench_reconcile bench_menu_needs_update bench_bare_tray qv_tray_startup qv_click_to_menu bench_tag_follow \
        >/dev/null
    # A program just written has its pages dirty in the page cache until they reach the disk, and
    # its mapped text would count as its private dirty memory: written out first.
    sync "$build"/bin/*
    if step 1; then
        echo "== 1. Reconciling and opening the menu next to the bare scan"
        "$build/bin/bench_reconcile" --benchmark_min_time=0.05 2>/dev/null | grep -E "^(process table|reconcile[ ,])"
        "$build/bin/bench_menu_needs_update" --benchmark_min_time=0.05 2>/dev/null |
            grep -E "^(menuItemsOnly:|menuNeedsUpdate:)"
    fi
    exec "$here/scripts/virtual-desktop.sh" "$BASH" "$0" --on-desktop "$build"
fi

build="$2"
runs="${QV_BENCH_RUNS:-7}"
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

# Starts a profile's copy as the agent starts one, with the profile's own identity on the desktop
# (its class and badged icon), through the program's own command; waits for its record.
start_profile_copy() {
    local dir="$home/.quillvesper/data/$1/app" pid tenths=100
    mkdir -p "$dir" "$home/.quillvesper/data/$1/code"
    "$build/bin/quillvesper" --alongside "$1" >/dev/null 2>&1 || { echo "$1 did not start" >&2; exit 1; }
    until pid="$(sed -n 's/.*"pid": \([0-9]*\).*/\1/p' "$dir/standin.json" 2>/dev/null)" && [ -n "$pid" ] &&
        grep -q '"window": [0-9]' "$dir/standin.json"; do
        tenths=$((tenths - 1))
        [ "$tenths" -gt 0 ] || { echo "the stand-in of $1 did not come up" >&2; exit 1; }
        sleep 0.1
    done
    copies+=("$pid")
}

stop_copies() {
    local pid
    for pid in "${copies[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${copies[@]}"; do wait "$pid" 2>/dev/null || true; done
    copies=()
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


# The per-run figures of two columns "<floor> <project>" on each line: the medians of both and
# the median and quartiles of their per-run ratios, as "floor project ratio q1 q3".
ratio_figures() {
    local lines
    lines="$(cat)"
    paste -d' ' <(awk '{ print $1 }' <<<"$lines" | sort -g) <(awk '{ print $2 }' <<<"$lines" | sort -g) \
        <(awk '{ print $2 / $1 }' <<<"$lines" | sort -g) | awk '
        function quantile(v, n, q,    at, below) {
            at = q * (n - 1); below = int(at)
            return (below + 1 < n) ? v[below + 1] + (v[below + 2] - v[below + 1]) * (at - below) : v[below + 1]
        }
        { f[NR] = $1; p[NR] = $2; r[NR] = $3 }
        END {
            printf "%s %s %s %s %s\n", quantile(f, NR, 0.5), quantile(p, NR, 0.5), quantile(r, NR, 0.5),
                quantile(r, NR, 0.25), quantile(r, NR, 0.75)
        }'
}
# One figure's line from "<floor> <project>" lines: figure_line <figure> <unit> <divisor> <goal ratio>.
figure_line() {
    local figures
    figures="$(ratio_figures)"
    awk -v name="$1" -v unit="$2" -v divisor="$3" -v goal="$4" -v runs="$5" '{
        printf "%s: floor %.1f %s, project %.1f %s, ratio %.2fx (quartiles %.2f-%.2f; goal <= %.2fx: %s), median of %d interleaved runs\n",
            name, $1 / divisor, unit, $2 / divisor, unit, $3, $4, $5, goal, ($3 <= goal) ? "yes" : "NO", runs
    }' <<<"$figures"
}

if step 2; then
echo "== 2. Start-up, the update check included ($runs interleaved runs)"
start_copy
defaults with
startups="" residents="" privates="" libraries=""
for _ in $(seq "$runs"); do
    defaults with
    bare="$("$build/bin/qv_tray_startup" 3000 "$build/bin/bench_bare_tray" 2>"$home/bare.libraries")"
    defaults with
    line="$("$build/bin/qv_tray_startup" 3000 "$build/bin/quillvesper" 2>"$home/agent.libraries")"
    startups+="$(field startup_ms <<<"$bare") $(field startup_ms <<<"$line")"$'\n'
    residents+="$(field rss_kb <<<"$bare") $(field rss_kb <<<"$line")"$'\n'
    privates+="$(field private_dirty_kb <<<"$bare") $(field private_dirty_kb <<<"$line")"$'\n'
    libraries+="$(field libraries <<<"$bare") $(field libraries <<<"$line")"$'\n'
done
stop_copies
sed '/^$/d' <<<"$startups" | figure_line "start to the icon registered" ms 1 1.30 "$runs"
sed '/^$/d' <<<"$residents" | figure_line "resident memory after start" MB 1024 1.15 "$runs"
sed '/^$/d' <<<"$privates" | figure_line "private (dirty) memory after start" MB 1024 1.50 "$runs"
# The libraries beyond the floor's, and whether any of them is a network library (which only
# the download helper may map).
extra="$(comm -13 <(sed -n 's/^library=//p' "$home/bare.libraries" | sort) \
    <(sed -n 's/^library=//p' "$home/agent.libraries" | sort) | xargs -r -n1 basename | tr '\n' ' ')"
network="$(grep -oE 'libQt6Network|libssl|libcrypto|libgssapi|libkrb5|libproxy' <<<"$extra" | sort -u | tr '\n' ' ' || true)"
sed '/^$/d' <<<"$libraries" | ratio_figures | awk -v extra="$extra" -v network="$network" '{
    printf "libraries mapped: floor %d, project %d, ratio %.2fx (quartiles %.2f-%.2f; goal only what the agent itself uses, no network library: %s); beyond the floor: %s\n",
        $1, $2, $3, $4, $5, network == "" ? "yes" : "NO (" network ")", extra
}'
defaults with
fi

if step 3; then
echo "== 3. Click on the icon to the menu mapped (20 profiles, one copy), and memory after use"
for i in $(seq -w 1 17); do
    printf '{ "paths" : { "code" : "data/p%s/code", "desktop" : "data/p%s/app" } }\n' "$i" "$i" \
        >"$home/.quillvesper/p$i.json"
done
start_copy
openings="${QV_MENU_OPENINGS:-100}"
memory_runs="${QV_MEMORY_RUNS:-3}"
after_openings="" after_window="" floor_window="" click_line=""
for run in $(seq "$memory_runs"); do
    defaults with
    output="$("$build/bin/qv_click_to_menu" --then-window "$openings" 0 "$build/bin/bench_bare_tray" \
        "$build/bin/quillvesper" 2>/dev/null)" || { echo "   the click benchmark failed" >&2; exit 1; }
    [ "$run" = 1 ] && click_line="$(grep '^click on the icon' <<<"$output")"
    after_openings+="$(sed -n 's/^after_openings=.* floor_rss_kb=\([0-9]*\) program_rss_kb=\([0-9]*\)/\1 \2/p' <<<"$output")"$'\n'
    after_window+="$(sed -n 's/^after_window floor_rss_kb=\([0-9]*\) program_rss_kb=\([0-9]*\)/\1 \2/p' <<<"$output")"$'\n'
    floor_window+="$(sed -n 's/^floor_after_window floor_rss_kb=\([0-9]*\)/\1/p' <<<"$output") $(
        sed -n 's/^after_window floor_rss_kb=[0-9]* program_rss_kb=\([0-9]*\)/\1/p' <<<"$output")"$'\n'
done
echo "$click_line"
sed '/^$/d' <<<"$after_openings" | figure_line "resident memory after $openings menu openings" MB 1024 1.15 "$memory_runs"
sed '/^$/d' <<<"$after_window" |
    figure_line "resident memory after the Manage window was shown and closed" MB 1024 1.15 "$memory_runs"
# The same, next to the bare tray after it showed and closed a comparable window of its own: what
# showing such a window leaves in any Qt program (its code paged in, the fonts it loaded).
sed '/^$/d' <<<"$floor_window" | figure_line \
    "resident memory after the Manage window, next to the bare tray after a comparable window" MB 1024 1.15 \
    "$memory_runs"
"$build/bin/qv_click_to_menu" "${QV_CLICK_ROUNDS:-41}" 2000 "$build/bin/bench_bare_tray" "$build/bin/quillvesper" \
    2>/dev/null | grep '^click on the icon'
# Three profiles' copies beside it, each with its own identity and window, as the agent starts them:
# every opening reconciles them, their windows and their icons included.
for name in alpha beta gamma; do start_profile_copy "$name"; done
"$build/bin/qv_click_to_menu" "${QV_CLICK_ROUNDS:-41}" 0 "$build/bin/bench_bare_tray" "$build/bin/quillvesper" \
    2>/dev/null | grep '^click on the icon' | sed 's/^click on the icon to the menu mapped, /&three profiles'"'"' copies running, /'
stop_copies
rm -f "$home"/.quillvesper/p*.json
fi

if step 4; then
echo "== 4. A tag following its window's move"
QT_QPA_PLATFORM=xcb "$build/bin/bench_tag_follow" "${QV_TAG_ROUNDS:-201}" 2>&1
fi

if step 5; then
echo "== 5. The idle agent over ${idle_seconds} s with three stand-in copies running"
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
fi
