#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz", clang) and runs each for a bounded time.
# usage: scripts/fuzz.sh [seconds per target, default 30]
# New inputs go to a scratch folder; the seed corpus in fuzz/corpus stays as committed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in strtofloat floattostr scan curvefile deconvolution jointfit; do
  mkdir -p "$scratch/$target"
  echo "fuzz_$target: ${seconds} s"
  build/fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$scratch/" "$scratch/$target" "fuzz/corpus/$target" 2>"$scratch/$target.log" || {
    tail -40 "$scratch/$target.log"
    for crash in "$scratch"/crash-* "$scratch"/timeout-* "$scratch"/leak-*; do
      [ -e "$crash" ] && { echo "input: $crash"; od -A d -t x1 "$crash" | head -8; }
    done
    exit 1
  }
  grep -E "stat::number_of_executed_units" "$scratch/$target.log" || true
done
