#!/usr/bin/env bash
# Makes docs/screenshot.png: the real tscsim under Xvfb after a Run with the default inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
/usr/bin/python3 tests/e2e/window_e2e.py build/dev/src/app/tscsim --screenshot docs/screenshot.png
