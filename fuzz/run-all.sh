#!/usr/bin/env bash
# Runs every fuzz target for a while with several workers and prints each one's run count.
#
#   fuzz/run-all.sh [seconds per target] [workers per target] [targets at once]
#
# Builds build-fuzz/ first (clang). New inputs go to build-fuzz/corpus/<target>/; a finding
# leaves crash-* in build-fuzz/findings/<target>/ and makes the script exit non-zero.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
workers="${2:-4}"
together="${3:-2}"
build="$here/build-fuzz"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DQV_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build"

run() {
  local target="$1" corpus findings
  corpus="$(echo "${target#qv_fuzz_}" | tr _ -)"
  findings="$build/findings/$corpus"
  rm -rf "$findings" && mkdir -p "$findings" "$build/corpus/$corpus"
  (cd "$findings" && "$build/bin/$target" -max_total_time="$seconds" -jobs="$workers" -workers="$workers" \
    -print_final_stats=1 "$build/corpus/$corpus" "$here/fuzz/corpus/$corpus" >/dev/null 2>&1 || true)
  local runs finds
  runs=$(sed -n 's/^stat::number_of_executed_units: //p' "$findings"/fuzz-*.log | awk '{ sum += $1 } END { print sum + 0 }')
  finds=$(find "$findings" -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' | wc -l)
  echo "$target: ${runs:-0} runs in ${seconds} s with $workers workers, $finds findings"
}

targets=()
for binary in "$build"/bin/qv_fuzz_*; do targets+=("$(basename "$binary")"); done
for ((i = 0; i < ${#targets[@]}; i += together)); do
  for target in "${targets[@]:i:together}"; do run "$target" & done
  wait
done | tee "$build/fuzz-summary.txt"
# Every target must have run and found nothing.
! grep -qv ', 0 findings$' "$build/fuzz-summary.txt"
