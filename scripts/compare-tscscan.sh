#!/usr/bin/env bash
# Runs the same tscscan command lines through two binaries and compares stdout, stderr and the
# exit status byte for byte: a change that must not alter what tscscan does is checked with it.
#   scripts/compare-tscscan.sh OLD NEW
# Prints every command line whose results differ, with the differences; exits 1 if any does.
#
# An OLD binary from an earlier revision (here main), built apart from the working tree:
#   git worktree add /tmp/tscscan-old main
#   cmake -S /tmp/tscscan-old -B /tmp/tscscan-old/build -DCMAKE_BUILD_TYPE=Release \
#     -DBUILD_TESTING=OFF -DTSCSIM_BUILD_GUI=OFF
#   cmake --build /tmp/tscscan-old/build --target tscscan -j 2
#   scripts/compare-tscscan.sh /tmp/tscscan-old/build/src/cli/tscscan build/dev/src/cli/tscscan
#   git worktree remove /tmp/tscscan-old
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 OLD NEW" >&2
  exit 2
fi
old=$(realpath "$1")
new=$(realpath "$2")
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Curve files the fit refuses, and ones it cannot open.
curve=examples/measured_curve.txt
printf 'T\tI\n300\t1e-12\n301\tx\n' >"$work/bad.txt"
printf '300 1e-13\n301 2e-13\n302 4e-13\n303 8e-13\n304 1.6e-12\n' >"$work/rising.txt"
: >"$work/empty.txt"
printf '# only a comment\n' >"$work/comment.txt"
mkdir "$work/folder"
# Unreadable to anyone but root.
cp examples/measured_curve.txt "$work/unreadable.txt"
chmod 000 "$work/unreadable.txt"

# One command line per entry, in shell words (quotes allowed). Each value option appears both
# as --x=v and as --x v.
cases=(
  ''
  '--help'
  '--version'
  '--help --Tx=1'
  '--version --help'
  '--Tx=1 --help'
  '--csv --help'
  # the scan inputs, both spellings
  '--Et=0.7 --To=300 --Te=310'
  '--Et 0.7 --To 300 --Te 310'
  '--Vt=1e9 --To=300 --Te=305'
  '--Vt 1e9 --To=300 --Te=305'
  '--Nt=1e12 --To=370 --Te=372'
  '--Nt 1e12 --To=370 --Te=372'
  '--To=250.5 --Te=253'
  '--B=10 --To=370 --Te=380'
  '--B 10 --To=370 --Te=380'
  '--s=2.5 --To=370 --Te=372'
  '--s 2.5 --To=370 --Te=372'
  '--To=1 --To=400 --Te=200'
  '--To=0.5 --Te=1'
  '--csv --To=300 --Te=302.5'
  '--Te --help'
  # bad numbers and arithmetic faults
  '--Et=abc'
  '--s=x --Nt=abc'
  '--Et='
  '--Et=0,8'
  '--Vt=1e400'
  '--To=1e-400 --Te=1'
  '--B=0'
  '--To=-2 --Te=2'
  '--Te=1e16'
  '--Et=-5 --To=300 --Te=302'
  '--Vt=1e300 --Nt=1e300 --To=300 --Te=302'
  '--model=first --B=0'
  '--model=first --Vt=1e400'
  # unknown options and missing values
  '--Tx=3'
  '--Et0.8'
  '-Et=0.8'
  'Et=0.8'
  '--'
  '-'
  '--csv=1'
  '--analyze=yes'
  '--help=1'
  '--version=1'
  '--Et'
  '--Te'
  '--model'
  '--order'
  '--N'
  '--rates'
  '--fit'
  '--output'
  '--weights'
  '--Et=1 --Tx'
  # the models, both spellings
  '--model=first --To=376 --Te=378.5'
  '--model first --To=376 --Te=378.5'
  '--model=second --To=376 --Te=378.5'
  '--model=second --N=2e13 --To 376 --Te 378.5'
  '--model=second --N 2e13 --To 376 --Te 378.5'
  '--model=general --To=376 --Te=378.5'
  '--model=general --order=2.5 --To=376 --Te=378.5 --csv'
  '--model=general --order 2.5 --N=5e13 --To=376 --Te=378.5'
  '--model=scheme --To=376 --Te=378'
  '--model=exact'
  '--model='
  '--model=First'
  '--model=first --To=0'
  '--model=second --To=300 --Te=200'
  '--model=general --order=3.5'
  '--model=general --order=1'
  '--model=general --order=x'
  '--model=general --order=x --Vt=y'
  '--model=second --N=0'
  '--model=first --model=second --N=1e13 --To=376 --Te=377'
  # the peak analysis
  '--analyze'
  '--analyze --csv'
  '--model=first --analyze'
  '--model=second --analyze'
  '--model=general --order=2 --analyze'
  '--model=first --Te=380 --analyze'
  '--model=first --To=390 --analyze'
  '--To=390 --analyze'
  '--To=200 --Te=250 --analyze'
  '--B=0 --analyze'
  '--To=-2 --Te=2 --analyze'
  # the heating-rate method
  '--model=first --rates=0.5,2,10'
  '--model=first --rates 0.5,2,10 --csv'
  '--model=second --rates=1,4'
  '--model=general --order=2 --rates=1,4'
  '--model=first --rates=2,,3'
  '--model=first --rates=2'
  '--model=first --rates=2,2'
  '--model=first --rates=2,-1'
  '--model=first --rates=a,b'
  '--model=first --rates='
  '--model=first --rates=1,2,'
  '--model=first --To=450 --Te=500 --rates=1,2'
  # fits of the example curve
  "--fit=$curve"
  "--fit $curve"
  "--model=first --fit=$curve"
  "--model=second --fit=$curve"
  "--model=general --fit=$curve"
  "--model=general --order=1.8 --fit $curve"
  "--model=second --N=2e13 --fit=$curve"
  "--B=2 --s=1 --fit=$curve"
  "--B 4 --s 2 --fit=$curve"
  "--weights=absolute --fit=$curve"
  "--weights absolute --fit=$curve"
  "--weights=relative --fit=$curve"
  "--model=general --weights=absolute --fit=$curve"
  "--fit=$curve --output=rows"
  "--fit=$curve --output rows --csv"
  "--model=second --fit=$curve --output=rows --weights=absolute"
  "--fit=$curve --csv"
  "--B=0 --fit=$curve"
  "--s=0 --fit=$curve"
  "--B=x --fit=$curve"
  # fit files that cannot be read or fitted
  "--fit=$work/missing.txt"
  "--fit=$work/folder"
  "--fit=$work/unreadable.txt"
  "--fit=$curve/x"
  "--fit=$work/bad.txt"
  "--fit=$work/rising.txt"
  "--fit=$work/empty.txt"
  "--fit=$work/comment.txt"
  '--fit='
  # every refusal of options that do not go together
  "--model=scheme --fit=$curve"
  "--Et=0.8 --fit=$curve"
  "--B=1 --Vt=1 --Et=1 --fit=$curve"
  "--Te=300 --fit=$curve"
  "--fit=$curve --analyze"
  "--fit=$curve --model=first --rates=1,2"
  "--fit=$curve --order=2"
  "--fit=$curve --N=1e13"
  "--fit=$curve --output=table"
  "--fit=$curve --weights=log"
  "--fit=$curve --model=exact"
  "--fit=$curve --weights=x --output=y"
  '--output=rows'
  '--weights=absolute'
  '--weights=x --output=y'
  '--model=exact --output=rows'
  '--model=second --order=2'
  '--order=2'
  '--model=first --N=1e13'
  '--N=1e13'
  '--rates=1,2'
  '--model=first --rates=1,2 --analyze'
  '--rates=1,2 --analyze'
  '--model=exact --order=2'
  '--N=1 --order=2'
)

run() {  # binary, side (old or new), words...: stdout, stderr and exit status to $work/<side>.*
  local binary=$1 side=$2
  shift 2
  local status=0
  "$binary" "$@" >"$work/$side.out" 2>"$work/$side.err" || status=$?
  echo "$status" >"$work/$side.status"
}

differences=0
for line in "${cases[@]}"; do
  eval "words=($line)"
  run "$old" old "${words[@]}"
  run "$new" new "${words[@]}"
  for stream in out err status; do
    if ! cmp -s "$work/old.$stream" "$work/new.$stream"; then
      differences=$((differences + 1))
      echo "tscscan $line: $stream differs"
      diff -u --label "old $stream" --label "new $stream" "$work/old.$stream" \
        "$work/new.$stream" || true
    fi
  done
done

# A reader that goes away after one line: the scan ends quietly with status 0.
for side in old new; do
  binary=$old
  [ "$side" = new ] && binary=$new
  set +o pipefail
  "$binary" --Te=5000 2>"$work/$side.err" | head -1 >"$work/$side.out"
  echo "${PIPESTATUS[0]}" >"$work/$side.status"
  set -o pipefail
done
for stream in out err status; do
  if ! cmp -s "$work/old.$stream" "$work/new.$stream"; then
    differences=$((differences + 1))
    echo "tscscan --Te=5000 | head -1: $stream differs"
  fi
done

count=$((${#cases[@]} + 1))
if [ "$differences" -ne 0 ]; then
  echo "$differences difference(s) in $count command lines"
  exit 1
fi
echo "$count command lines: stdout, stderr and exit status identical"
