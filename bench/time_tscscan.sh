#!/usr/bin/env bash
# Times the tscscan command (output to /dev/null): the median wall time of N runs for the default
# scan, 5,000 rows and 100,000 rows, then the exact first-order model's 100,000 rows, with and
# without printing them (--analyze prints 12 lines instead).
#   bench/time_tscscan.sh [path/to/tscscan] [N]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
binary="${1:-$here/../build/dev/src/cli/tscscan}"
runs="${2:-11}"

if [[ ! -x "$binary" ]]; then
  echo "time_tscscan: no tscscan at $binary (build it first, or pass its path)" >&2
  exit 2
fi

# Median wall time in milliseconds of $runs runs of the command given as arguments.
median_ms() {
  local times=() start end
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    times+=("$(((end - start) / 1000))")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END {
    m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "%.1f", m / 1000 }'
}

printf '%-44s %12s   (median of %d runs)\n' "scan" "wall ms" "$runs"
for args in "" "--To=1 --Te=5000" "--To=1 --Te=100000" "--model=first --To=1 --Te=100000" \
  "--model=first --To=1 --Te=100000 --analyze"; do
  # shellcheck disable=SC2086  # the options are meant to split
  printf '%-44s %12s\n' "${args:-default}" "$(median_ms "$binary" $args)"
done
