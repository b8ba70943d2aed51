#!/usr/bin/env bash
# Makes docs/deconvolution.png: the real tscsim under Xvfb, its analysis window ピーク分離 on
# examples/two_peaks.txt with a constant background and a start clicked on each peak, after 実行.
set -euo pipefail
cd "$(dirname "$0")/.."
/usr/bin/python3 tests/e2e/analysis_window_e2e.py build/dev/src/app/tscsim examples/two_peaks.txt \
  --setting deconvolution/background=定数 --screenshot docs/deconvolution.png
