#!/bin/sh
# Times Save and Load of a row list of 10^5 rows (2×10^5 memo lines) in the window, offscreen:
# builds bench_files in the dev build and prints every run and the medians.
#
# usage: bench/bench_files.sh [RUNS]   (default 7)
set -eu
cd "$(dirname "$0")/.."
cmake --build --preset dev --target bench_files >/dev/null
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" build/dev/bench/bench_files "${1:-7}"
