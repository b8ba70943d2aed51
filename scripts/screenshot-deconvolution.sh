#!/usr/bin/env bash
# Makes docs/deconvolution.png: the real tscsim under Xvfb (a 1280×1024 screen, no window manager,
# so every window sits where the program puts it, and a settings file of its own) with its
# analysis window ピーク分離 after a joint fit of examples/three-rates: the 0.5 K/min curve opened
# through 解析 → ピーク分離…, the 5 and 50 K/min curves added with 追加…, and 実行.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"; fi
export XDG_RUNTIME_DIR=$(mktemp -d) XDG_CONFIG_HOME=$(mktemp -d)
# The first curve's heating rate, which the window otherwise takes from the main window's B.
mkdir -p "$XDG_CONFIG_HOME/tscsim"
printf '[deconvolution]\nbeta=0.5\n' > "$XDG_CONFIG_HOME/tscsim/tscsim.conf"
build/dev/src/app/tscsim & app=$!
trap 'kill $app 2>/dev/null || true' EXIT
# The first visible window named by $1, waiting at most 10 s.
find_window() {
  for _ in $(seq 50); do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$found" ] && { echo "$found"; return; }
    sleep 0.2
  done
  echo "screenshot-deconvolution: no window $1" >&2; exit 1
}
# Pixels of the colour $2 in the picture $1.
colour_pixels() {
  /usr/bin/convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" -colorspace gray \
    -format '%[fx:round(mean*w*h)]' info:
}
window=$(find_window 'tsc法によるプログラム')
sleep 0.5
xdotool mousemove --window "$window" 84 8 click 1; sleep 0.4      # 解析
xdotool mousemove --window "$window" 132 98 click 1; sleep 0.8    # ピーク分離…
xdotool type --delay 10 "$PWD/examples/three-rates/rate-0.5Kmin.txt"; xdotool key Return
analysis=$(find_window '^ピーク分離$')
sleep 0.8
# Taller than it opens, so that the curve list shows three rows.
xdotool windowsize "$analysis" 1200 1000; sleep 0.8
for rate in 5 50; do
  xdotool mousemove --window "$analysis" 471 21 click 1; sleep 0.8  # 追加…
  xdotool type --delay 10 "$PWD/examples/three-rates/rate-${rate}Kmin.txt"; xdotool key Return
  sleep 0.8
done
xdotool mousemove --window "$analysis" 375 74 click 1; sleep 0.3   # the second curve's rate
xdotool type --delay 10 5
xdotool mousemove --window "$analysis" 375 104 click 1; sleep 0.3  # the third curve's rate
xdotool type --delay 10 50
xdotool mousemove --window "$analysis" 51 977 click 1              # 実行
# The mouse rests on no control, so that no tooltip covers the picture.
xdotool mousemove --window "$analysis" 1190 990
# The fit is drawn when the first two colours of the components' palette show, within 30 s.
mapfile -t colours < <(grep -o '0xFF[0-9A-Fa-f]\{6\}' src/widgets/palette.h | head -2 | sed 's/^0xFF/#/')
shot=$(mktemp --suffix=.png)
for _ in $(seq 60); do
  sleep 0.5
  /usr/bin/import -window "$analysis" "$shot"
  if [ "$(colour_pixels "$shot" "${colours[0]}")" -gt 20 ] &&
     [ "$(colour_pixels "$shot" "${colours[1]}")" -gt 20 ]; then
    cp "$shot" docs/deconvolution.png
    exit 0
  fi
done
echo "screenshot-deconvolution: the joint fit drew no components" >&2
exit 1
