#!/usr/bin/env bash
# scripts/test-summary.py over what ctest itself writes (--output-junit) for a small project:
# passed, failed and skipped tests are counted, a skipped test's reason is the one it gave (a
# script's "SKIPPED: ..." line, GoogleTest's message after "Skipped", else ctest's note), and
# tests skipped for one reason are named together.
#   test_summary_test.sh <source folder>
set -euo pipefail
summary="$1/scripts/test-summary.py"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir "$work/project"
cat >"$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.21)
project(summary NONE)
enable_testing()
add_test(NAME passes COMMAND sh -c "echo fine")
add_test(NAME fails COMMAND sh -c "echo broken; exit 1")
add_test(NAME no_gpu_a COMMAND sh -c "echo starting; echo 'SKIPPED: no render node here'; exit 77")
add_test(NAME no_gpu_b COMMAND sh -c "echo 'SKIPPED: no render node here'; exit 77")
add_test(NAME gtest_skip COMMAND sh -c "printf 'x.cpp:3: Skipped\nneeds root\n\n[  SKIPPED ] A.B (0 ms)\n'")
add_test(NAME silent_skip COMMAND sh -c "exit 77")
set_tests_properties(no_gpu_a no_gpu_b silent_skip PROPERTIES SKIP_RETURN_CODE 77)
set_tests_properties(gtest_skip PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
CMAKE
cmake -S "$work/project" -B "$work/build" >/dev/null
(cd "$work/build" && ctest --output-junit "$work/results.xml" >/dev/null 2>&1) || true
got="$(python3 "$summary" "Here" "$work/results.xml")"
expected="Here: 6 tests, 1 passed, 1 failed, 4 skipped (no_gpu_a, no_gpu_b: no render node here; \
gtest_skip: needs root; silent_skip: SKIP_RETURN_CODE=77)
  failed: fails"
if [ "$got" != "$expected" ]; then
    printf 'FAILED: the summary was\n%s\nnot\n%s\n' "$got" "$expected" >&2
    exit 1
fi

# No results at all (the build stopped first) is said, not taken for an empty run.
got="$(python3 "$summary" "Here" "$work/missing.xml")"
[[ "$got" == "Here: no test results ("* ]] || { echo "FAILED: without results it said: $got" >&2; exit 1; }
echo PASSED
