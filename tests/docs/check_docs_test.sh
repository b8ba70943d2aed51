#!/usr/bin/env bash
# scripts/check-docs.sh on a fixture with one stale transcript among three: it must name that
# command's file and line, show the differing lines, fail, and leave the true ones alone; then
# --update must make the fixture true.
#   tests/docs/check_docs_test.sh BUILD_DIR
set -uo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
checker="$here/../../scripts/check-docs.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fixture="$work/transcripts.md"
cp "$here/transcripts.md" "$fixture"

fail() {
  echo "FAIL: $1"
  echo "--- the checker printed:"
  cat "$work/out"
  exit 1
}

"$checker" "$build" "$fixture" >"$work/out" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "exit status $status for a stale transcript, not 1"
grep -qx "check-docs: $fixture:18: the output differs" "$work/out" ||
  fail "the stale command (line 18) is not named"
[ "$(grep -c 'the output differs' "$work/out")" -eq 1 ] || fail "a true transcript is reported"
grep -qx -- "-302" "$work/out" && grep -qx -- "+301" "$work/out" ||
  fail "the differing lines are not shown"
grep -q "1 of 3 documented commands differ" "$work/out" || fail "the count is wrong"

"$checker" --update "$build" "$fixture" >"$work/out" 2>&1 || fail "--update failed"
diff <(sed 's/^302$/301/' "$here/transcripts.md") "$fixture" >"$work/out" 2>&1 ||
  fail "--update changed more than the stale line"
"$checker" "$build" "$fixture" >"$work/out" 2>&1 || fail "the updated fixture does not pass"
echo "check-docs: reports the stale transcript and updates it"
