#!/usr/bin/env bash
# Configures (once) and builds quillvesper into build/.
#
#   scripts/build.sh [--sanitize] [cmake --build options...]
#
# --sanitize builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/
# (or $QV_BUILD_DIR); run its tests as usual: cd build-sanitize && ctest.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
sanitize=OFF
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=ON
  shift
fi
if [ "$sanitize" = ON ]; then
  build="${QV_BUILD_DIR:-$here/build-sanitize}"
else
  build="${QV_BUILD_DIR:-$here/build}"
fi
"$here/scripts/install-deps.sh"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE="$sanitize"
fi
jobs="$(nproc)"
cmake --build "$build" --parallel "$jobs" "$@"
