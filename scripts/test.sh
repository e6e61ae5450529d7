#!/usr/bin/env bash
# Builds everything and runs every test:
#
#   scripts/test.sh [CTEST_OPTIONS...]      e.g. --output-junit FILE, -LE LABEL
#
# QV_TEST_JOBS sets how many tests run at once (default: one per processor), QV_BUILD_JOBS how
# many compilers (see build.sh); on a machine shared with others, lower both.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${QV_BUILD_DIR:-$here/build}"
"$here/scripts/build.sh"
cd "$build"
ctest --output-on-failure --parallel "${QV_TEST_JOBS:-$(nproc)}" --timeout 600 "$@"
