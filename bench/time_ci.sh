#!/usr/bin/env bash
# Times `make test` as CI runs it on a new machine: a fresh clone of the committed HEAD, no build
# folders, and an empty compiler cache of its own (ccache still shares work between the stages of
# this one run, as it does in CI); --no-ccache turns the cache off altogether. Prints each stage's
# wall time and the total, and fails as make test would.
#   bench/time_ci.sh [--no-ccache] [folder to clone into, default a temporary one]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cache=fresh
if [ "${1:-}" = --no-ccache ]; then cache=off; shift; fi
work=${1:-$(mktemp -d)}
git clone --quiet "$here" "$work/tscsim"
cd "$work/tscsim"
export CCACHE_DIR="$work/ccache"
if [ $cache = off ]; then export CCACHE_DISABLE=1; fi

seconds() { date +%s; }
start=$(seconds)
make --no-print-directory deps >/dev/null
printf '%-14s %6s\n' stage seconds
printf '%-14s %6d\n' deps $(($(seconds) - start))
for stage in $(make --no-print-directory test-stages); do
  begin=$(seconds)
  if ! make --no-print-directory "$stage" >"$work/$stage.log" 2>&1; then
    tail -30 "$work/$stage.log"
    echo "stage $stage failed after $(($(seconds) - begin)) s; its log: $work/$stage.log" >&2
    exit 1
  fi
  printf '%-14s %6d\n' "$stage" $(($(seconds) - begin))
done
printf '%-14s %6d\n' total $(($(seconds) - start))
echo "cores: $(nproc); compiler cache: $cache${CCACHE_DISABLE:+ (disabled)}"
