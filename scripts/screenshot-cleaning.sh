#!/usr/bin/env bash
# Makes docs/cleaning.png: the real tscsim under Xvfb (a 1024×768 screen, no window manager, so
# every window sits where the program puts it) with two traps added to the form's own through
# 解析 → トラップを追加… (0.6 eV / 1e8 Hz and 1.05 eV / 1e10 Hz beside 0.8 eV / 1e8 Hz), Te = 500 K,
# and 解析 → 熱クリーニング (Tm–Tstop)… run with its default range.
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
# A field or a cell: select its text and type over it.
type_at() {
  xdotool mousemove "$1" "$2" click --repeat "$3" --delay 80 1; sleep 0.3
  xdotool key ctrl+a; xdotool type --delay 10 "$4"; sleep 0.2
}
type_at 363 246 3 500                                              # 測定終了温度Te
xdotool mousemove --window "$window" 84 8 click 1; sleep 0.4       # 解析
xdotool mousemove --window "$window" 147 141 click 1; sleep 0.8    # トラップを追加…
xdotool mousemove 328 402 click 1; sleep 0.3                       # 追加
xdotool mousemove 328 402 click 1; sleep 0.3                       # 追加
type_at 335 225 2 0.6; xdotool key Return
type_at 335 255 2 1.05; xdotool key Return
type_at 427 255 2 1e10; xdotool key Return
xdotool mousemove 613 431 click 1; sleep 0.5                       # OK
xdotool mousemove --window "$window" 84 8 click 1; sleep 0.4       # 解析
xdotool mousemove --window "$window" 177 163 click 1; sleep 0.8    # 熱クリーニング (Tm–Tstop)…
xdotool key Return; sleep 3                                        # the default range
shot=$(mktemp --suffix=.png)
/usr/bin/import -window root "$shot"
/usr/bin/convert "$shot" -crop 936x352+50+143 +repage docs/cleaning.png
