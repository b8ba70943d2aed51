#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz", clang) and runs each for a bounded time, as many at
# once as there are cores.
# usage: scripts/fuzz.sh [seconds per target, default 30]
# New inputs go to a scratch folder; the seed corpus in fuzz/corpus stays as committed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
targets=(strtofloat floattostr scan curvefile deconvolution jointfit fittext models)

# One target: its findings go to a folder of its own, its verdict to <target>.status.
run_target() {
  local target=$1 seconds=$2 scratch=$3
  mkdir -p "$scratch/$target/corpus" "$scratch/$target/artifacts"
  if build/fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$scratch/$target/artifacts/" "$scratch/$target/corpus" \
      "fuzz/corpus/$target" 2>"$scratch/$target.log"; then
    echo ok >"$scratch/$target.status"
  else
    echo failed >"$scratch/$target.status"
  fi
}
export -f run_target
echo "fuzz: ${#targets[@]} targets, ${seconds} s each, $(nproc) at a time"
printf '%s\n' "${targets[@]}" | xargs -P "$(nproc)" -I{} bash -c 'run_target "$@"' _ {} "$seconds" "$scratch"

status=0
for target in "${targets[@]}"; do
  if [ "$(cat "$scratch/$target.status" 2>/dev/null)" = ok ]; then
    echo "fuzz_$target: $(grep -E 'stat::number_of_executed_units' "$scratch/$target.log" || echo done)"
    continue
  fi
  status=1
  echo "fuzz_$target: FAILED"
  tail -40 "$scratch/$target.log"
  for crash in "$scratch/$target/artifacts"/*; do
    [ -e "$crash" ] && { echo "input: $crash"; od -A d -t x1 "$crash" | head -8; }
  done
done
exit $status
