#!/usr/bin/env bash
# Makes docs/deconvolution.png: the real tscsim under Xvfb after 解析 → ピーク分離… on
# examples/three_traps.txt with an exponential background.
set -euo pipefail
cd "$(dirname "$0")/.."
/usr/bin/python3 tests/e2e/deconvolution_e2e.py build/dev/src/app/tscsim examples/three_traps.txt \
  --screenshot docs/deconvolution.png
