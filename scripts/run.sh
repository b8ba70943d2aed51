#!/usr/bin/env bash
# Starts the window when a display is available; otherwise runs the default scan in the terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/dev/src
if [ -x "$bin/app/tscsim" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; }; then
  exec "$bin/app/tscsim"
fi
echo "No display available: running the default scan with tscscan instead of the window."
exec "$bin/cli/tscscan"
