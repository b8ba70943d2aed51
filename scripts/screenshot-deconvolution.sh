#!/usr/bin/env bash
# Makes docs/deconvolution.png: the real tscsim under Xvfb after 解析 → ピーク分離… on
# examples/three_traps.txt with an exponential background. Clicks at the places the window's
# designed geometry puts the menus and the dialog's fields (a 1024×768 screen, no window manager).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"; fi
export XDG_RUNTIME_DIR=$(mktemp -d)
build/dev/src/app/tscsim & app=$!
trap 'kill $app 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  window=$(xdotool search --onlyvisible --name 'tsc法によるプログラム' 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.2
done
sleep 0.5
xdotool mousemove 267 130 click 1; sleep 0.5     # 解析
xdotool mousemove 315 220 click 1; sleep 1.0     # ピーク分離…
xdotool type --delay 20 "$PWD/examples/three_traps.txt"; xdotool key Return; sleep 1.0
xdotool mousemove 770 58 click 1; sleep 0.5      # バックグラウンド
xdotool mousemove 645 105 click 1; sleep 0.3     # 指数 (fourth entry of the open list)
xdotool key Return; sleep 3.0                    # 実行
xdotool key Escape; sleep 0.5                    # close the dialog: the curves stay
/usr/bin/import -window "$window" docs/deconvolution.png
