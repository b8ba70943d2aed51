#!/usr/bin/env bash
# Times the joint fit of the three-rates example (three curves of 251 points, --peaks=auto) as a
# whole tscscan process, and beside it the deconvolution of its middle curve alone: the median
# wall time of N runs of each, by the shell's clock. With
# DENSE=POINTS the same sample on curves of POINTS points each (bench/make_dense_rates.py writes
# them; 100000 is the dense case the joint fit's binned search is for).
#   bench/time_joint.sh [path/to/tscscan] [N]
#   DENSE=100000 bench/time_joint.sh [path/to/tscscan] [N]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
binary="${1:-$here/../build/dev/src/cli/tscscan}"
runs="${2:-11}"
curves="$here/../examples/three-rates"
if [[ -n "${DENSE:-}" ]]; then
  curves=$(mktemp -d)
  trap 'rm -rf "$curves"' EXIT
  /usr/bin/python3 "$here/make_dense_rates.py" "$DENSE" "$curves"
fi
if [[ ! -x "$binary" ]]; then
  echo "time_joint: no program at $binary (build tscscan first)" >&2
  exit 2
fi
joint=("$binary" "--fit=$curves/rate-0.5Kmin.txt@0.5K/min" "--fit=$curves/rate-5Kmin.txt@5K/min"
       "--fit=$curves/rate-50Kmin.txt@50K/min" --peaks=auto)
single=("$binary" "--fit=$curves/rate-5Kmin.txt@5K/min" --peaks=auto)

median() {
  local times=()
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    times+=("$(((end - start) / 1000000))")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "%.3f s\n", t[int((NR + 1) / 2)] / 1000 }'
}
points=$(($(wc -l < "$curves/rate-5Kmin.txt") - 1))
echo "joint (3 x $points points): $(median "${joint[@]}")"
echo "one curve ($points points): $(median "${single[@]}")"
