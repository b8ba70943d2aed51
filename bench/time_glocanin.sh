#!/usr/bin/env bash
# Times tscscan --fit=FILE --peaks=auto with the default weights on the GLOCANIN reference glow
# curves (RefglowNNN.csv, arbitrary units, 1 K/s; Refglow002 at 8.4 K/s as published with it):
# the median wall time of N runs of each, with the number of components, the FOM and the verdict.
#   bench/time_glocanin.sh DIRECTORY [path/to/tscscan] [N]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
directory="${1:?usage: time_glocanin.sh DIRECTORY [tscscan] [N]}"
binary="${2:-$here/../build/dev/src/cli/tscscan}"
runs="${3:-5}"
[[ -x "$binary" ]] || { echo "time_glocanin: no program at $binary" >&2; exit 2; }

printf '%-12s %8s %6s %10s %9s   (median of %d runs)\n' curve "wall s" peaks "FOM %" adequate "$runs"
for file in "$directory"/Refglow*.csv; do
  name=$(basename "$file" .csv)
  beta=1
  [[ $name == Refglow002 ]] && beta=8.4
  command=("$binary" --fit="$file" --peaks=auto --units=arbitrary --beta="$beta")
  output=$("${command[@]}" 2> /dev/null || true)
  times=()
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "${command[@]}" > /dev/null 2>&1 || true
    end=$(date +%s%N)
    times+=("$(((end - start) / 1000000))")
  done
  median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END {
    m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "%.3f", m / 1000 }')
  peaks=$(grep -c '^[0-9]' <<< "$output" || true)
  fom=$(awk -F'\t' '$1 == "FOM" { printf "%.2f", $2 }' <<< "$output")
  adequate=$(awk -F'\t' '$1 == "adequate" { print $2 }' <<< "$output")
  printf '%-12s %8s %6s %10s %9s\n' "$name" "$median" "$peaks" "${fom:--}" "${adequate:--}"
done
