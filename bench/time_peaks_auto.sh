#!/usr/bin/env bash
# Times tscscan --fit=FILE --peaks=auto on three-trap curves of 10^4, 10^5 and 10^6 points made by
# bench_large_curve (output to /dev/null): the median wall time of N runs for each length, to see
# that the time grows in proportion to the points.
#   bench/time_peaks_auto.sh [path/to/tscscan] [path/to/bench_large_curve] [N] [lengths...]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
binary="${1:-$here/../build/dev/src/cli/tscscan}"
maker="${2:-$here/../build/dev/bench/bench_large_curve}"
runs="${3:-3}"
shift $(($# < 3 ? $# : 3))
lengths=("$@")
[[ ${#lengths[@]} -gt 0 ]] || lengths=(10000 100000 1000000)

for program in "$binary" "$maker"; do
  if [[ ! -x "$program" ]]; then
    echo "time_peaks_auto: no program at $program (build tscscan and bench_large_curve first)" >&2
    exit 2
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-10s %12s   (median of %d runs)\n' "points" "wall s" "$runs"
for n in "${lengths[@]}"; do
  "$maker" write "$n" "$work/curve.txt"
  times=()
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$binary" --fit="$work/curve.txt" --peaks=auto > /dev/null
    end=$(date +%s%N)
    times+=("$(((end - start) / 1000000))")
  done
  median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END {
    m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "%.2f", m / 1000 }')
  printf '%-10s %12s\n' "$n" "$median"
done
