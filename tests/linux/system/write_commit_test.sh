#!/usr/bin/env bash
# The build's COMMIT resource: the revision of a git checkout, and no file at all outside one
# (a stale file from an earlier build is removed).
#   write_commit_test.sh <cmake/WriteCommit.cmake>
set -euo pipefail
script="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
# A checkout around the temporary folder must not be taken for the source's.
export GIT_CEILING_DIRECTORIES="$tmp"
fail() { echo "FAILED: $*" >&2; exit 1; }

mkdir "$tmp/plain"
echo stale > "$tmp/COMMIT"
cmake -DSOURCE_DIR="$tmp/plain" -DOUTPUT="$tmp/COMMIT" -P "$script"
[ ! -e "$tmp/COMMIT" ] || fail "a build outside a git checkout left COMMIT: $(cat "$tmp/COMMIT")"

git init -q "$tmp/checkout"
git -C "$tmp/checkout" -c user.name=test -c user.email=test@example.org commit -q --allow-empty -m first
expected="$(git -C "$tmp/checkout" rev-parse --short=12 HEAD)"
cmake -DSOURCE_DIR="$tmp/checkout" -DOUTPUT="$tmp/COMMIT" -P "$script"
[ "$(cat "$tmp/COMMIT")" = "$expected" ] || fail "COMMIT reads '$(cat "$tmp/COMMIT")', expected '$expected'"

git -C "$tmp/checkout" -c user.name=test -c user.email=test@example.org commit -q --allow-empty -m second
expected="$(git -C "$tmp/checkout" rev-parse --short=12 HEAD)"
cmake -DSOURCE_DIR="$tmp/checkout" -DOUTPUT="$tmp/COMMIT" -P "$script"
[ "$(cat "$tmp/COMMIT")" = "$expected" ] || fail "COMMIT did not follow a new revision: '$(cat "$tmp/COMMIT")'"
echo "PASSED"
