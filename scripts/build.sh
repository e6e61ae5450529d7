#!/usr/bin/env bash
# Configures (once) and builds quillvesper into build/.
#
#   scripts/build.sh [--sanitize] [--packages run|demo] [cmake --build options...]
#
# --sanitize builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/
# (or $QV_BUILD_DIR); run its tests as usual: cd build-sanitize && ctest.
# --packages installs only that set of scripts/install-deps.sh (run: building and starting the
# agent; demo: that and its demo) and configures a new build folder without the tests and
# benchmarks; a folder configured with them keeps them. Without it, every package is installed
# and the tests and benchmarks are built.
# QV_BUILD_JOBS sets how many compilers run at once (default: one per processor).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
sanitize=OFF
packages="test"
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) sanitize=ON ;;
    --packages)
      packages="${2:?--packages needs run or demo}"
      shift ;;
    *) break ;;
  esac
  shift
done
if [ "$sanitize" = ON ]; then
  build="${QV_BUILD_DIR:-$here/build-sanitize}"
else
  build="${QV_BUILD_DIR:-$here/build}"
fi
"$here/scripts/install-deps.sh" "$packages"
if [ "$packages" = test ]; then
  # A folder first configured for the agent alone gets its tests now.
  if ! grep -qx "QV_BUILD_TESTS:BOOL=ON" "$build/CMakeCache.txt" 2>/dev/null ||
     ! grep -qx "QV_BUILD_BENCH:BOOL=ON" "$build/CMakeCache.txt" 2>/dev/null; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE="$sanitize" \
      -DQV_BUILD_TESTS=ON -DQV_BUILD_BENCH=ON
  fi
elif [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE="$sanitize" \
    -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF
fi
jobs="${QV_BUILD_JOBS:-$(nproc)}"
cmake --build "$build" --parallel "$jobs" "$@"
