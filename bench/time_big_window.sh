#!/usr/bin/env bash
# The window on a curve of 10^6 points, two builds one after the other in one run: the medians of
# bench_big_window (fit to drawn, the log axis, 中止 and Escape) of each, side by side.
#   bench/time_big_window.sh BEFORE_BUILD_DIR AFTER_BUILD_DIR [RUNS] [POINTS]
# A build directory is one configured with the dev preset (bench/bench_big_window built in it);
# the curve is written once by bench_large_curve (three traps, 1 % noise, seed 7).
set -euo pipefail

before="${1:?usage: time_big_window.sh BEFORE_BUILD_DIR AFTER_BUILD_DIR [RUNS] [POINTS]}"
after="${2:?usage: time_big_window.sh BEFORE_BUILD_DIR AFTER_BUILD_DIR [RUNS] [POINTS]}"
runs="${3:-3}"
points="${4:-1000000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for build in "$before" "$after"; do
  if [[ ! -x "$build/bench/bench_big_window" ]]; then
    echo "time_big_window: no bench/bench_big_window in $build" >&2
    exit 2
  fi
done
"$after/bench/bench_large_curve" write "$points" "$work/curve.txt"
for label in before after; do
  build="$before"
  [[ $label == after ]] && build="$after"
  echo "== $label: $build"
  # Each build with its own settings, so that neither starts from the other's choices.
  mkdir -p "$work/home-$label"
  HOME="$work/home-$label" XDG_CONFIG_HOME="$work/home-$label" QT_QPA_PLATFORM=offscreen \
    XDG_RUNTIME_DIR="$work" "$build/bench/bench_big_window" "$work/curve.txt" "$runs" 2>&1 |
    grep -v 'This plugin does not support' | tee "$work/$label.log"
done
echo "== medians"
for label in before after; do
  sed "s/^median/$label/" < <(grep '^median' "$work/$label.log")
done
