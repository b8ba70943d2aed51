#!/usr/bin/env bash
# Runs the same tscscan command lines through two binaries and compares stdout, stderr and the
# exit status: a change that must not alter what tscscan does is checked with it. By default every
# number must agree to 1e-6 relative (solver iteration counts are free) and all other text byte for
# byte; --exact compares the bytes of everything.
#   scripts/compare-tscscan.sh [--exact] OLD NEW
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

exact=0
if [ "${1:-}" = --exact ]; then
  exact=1
  shift
fi
if [ $# -ne 2 ]; then
  echo "usage: $0 [--exact] OLD NEW" >&2
  exit 2
fi
old=$(realpath "$1")
new=$(realpath "$2")
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Curve files the fit refuses, and ones it cannot open.
curve=examples/measured_curve.txt
three=examples/three_traps.txt
printf 'T\tI\n300\t1e-12\n301\tx\n' >"$work/bad.txt"
printf '300 1e-13\n301 2e-13\n302 4e-13\n303 8e-13\n304 1.6e-12\n' >"$work/rising.txt"
: >"$work/empty.txt"
printf '# only a comment\n' >"$work/comment.txt"
mkdir "$work/folder"
# The same sample at three rates, for joint fits, and a copy of one under another name.
r05=examples/three-rates/rate-0.5Kmin.txt
r5=examples/three-rates/rate-5Kmin.txt
r50=examples/three-rates/rate-50Kmin.txt
joint="--fit=$r05@0.5K/min --fit=$r5@5K/min --fit=$r50@50K/min"
# A file whose own name ends like a rate: it is read as the file it is.
cp examples/three-rates/rate-5Kmin.txt "$work/at@5K.txt"
# The example with a subnormal current on one tail row, and shifted 10 K up as if at a faster rate.
awk -F'\t' '$1 == "414" { print $1 "\t1e-310"; next } { print }' "$curve" >"$work/subnormal.txt"
awk -F'\t' '/^[0-9]/ { print $1 + 10 "\t" $2; next } { print }' "$curve" >"$work/shifted.txt"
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
  # more of the one-peak fit: Poisson weights, the rate in K/s, a curve of three peaks
  "--weights=poisson --fit=$curve"
  "--beta=0.05 --fit=$curve"
  "--beta 0.05 --fit=$curve --output=rows --csv"
  "--fit=$three"
  "--fit=$three --output=rows"
  # the deconvolution of the three-trap example
  "--fit=$three --peaks=auto"
  "--fit $three --peaks auto --csv"
  "--fit=$three --peaks=3"
  "--fit=$three --peaks=1"
  "--fit=$three --peaks=2 --model=second"
  "--fit=$three --peaks=3 --model=general"
  "--fit=$three --peaks=3 --model=general --order=1.8"
  "--fit=$three --peak-at=330,390,440"
  "--fit=$three --peak-at 330,390,440 --csv"
  "--fit=$three --peak-at=340"
  "--fit=$three --peaks=3 --background=none"
  "--fit=$three --peaks=3 --background=constant"
  "--fit=$three --peaks=3 --background linear"
  "--fit=$three --peaks=3 --background=exponential"
  "--fit=$three --peak-at=330,390,440 --background=exponential --csv"
  "--fit=$three --peaks=3 --units=arbitrary"
  "--fit=$three --peaks=3 --units A"
  "--fit=$three --peaks=3 --model=general --units=arbitrary --background=linear"
  "--fit=$three --peaks=3 --beta=0.05"
  "--fit=$three --peaks=3 --beta 0.05 --csv"
  "--fit=$three --peaks=3 --B=3"
  "--fit=$three --peaks=3 --s=2"
  "--fit=$three --peaks=3 --weights=absolute"
  "--fit=$three --peaks=3 --weights=poisson"
  "--fit=$three --peaks=auto --weights=poisson --background=exponential"
  "--fit=$three --peaks=3 --output=rows"
  "--fit=$three --peaks=3 --background=exponential --output=rows --csv"
  "--fit=$three --peak-at=330,390,440 --output rows"
  "--fit=$three --peaks=2 --model=general --units=arbitrary --output=rows"
  "--fit=$curve --peaks=auto"
  "--fit=$curve --peaks=1 --output=rows"
  # deconvolutions refused
  "--fit=$three --peaks=0"
  "--fit=$three --peaks=13"
  "--fit=$three --peaks=abc"
  "--fit=$three --peaks="
  "--fit=$three --peaks=2 --peak-at=330,390"
  "--fit=$three --peaks=2 --B=2 --beta=0.03"
  "--fit=$three --peak-at=600"
  "--fit=$three --peak-at=330,x"
  "--fit=$three --peaks=3 --background=quadratic"
  "--fit=$three --peaks=3 --units=mA"
  "--fit=$three --peaks=3 --beta=0"
  "--fit=$three --peaks=3 --beta=x"
  "--fit=$three --peaks=3 --s=0"
  "--fit=$three --peaks=3 --model=general --order=3.5"
  "--fit=$three --peaks=3 --model=scheme"
  "--fit=$three --background=linear"
  "--fit=$three --units=arbitrary"
  "--fit=$work/rising.txt --peaks=auto"
  "--fit=$work/empty.txt --peaks=2"
  '--peaks=3'
  '--peak-at=330'
  '--background=linear'
  '--units=arbitrary'
  '--beta=0.05'
  '--beta=0.05 --B=2 --model=first'
  '--model=first --beta=0.05 --To=376 --Te=378.5'
  '--model=first --beta=0.05 --analyze'
  '--model=first --beta=0 --To=376 --Te=378'
  '--peaks'
  '--peak-at'
  '--background'
  '--units'
  '--beta'
  # several traps
  '--trap=0.6,1e9,1e13 --trap=0.8,1e10,2e13 --To=250 --Te=260'
  '--trap 0.6,1e9,1e13 --trap 0.8,1e10,2e13,1.7 --To=250 --Te=255 --components'
  '--trap=0.6,1e9,1e13 --trap=0.8,1e10,2e13 --trap=1,1e11,1e13,2 --To=250 --Te=253 --components --csv'
  '--trap=0.6,1e9,1e13 --trap=0.8,1e10,2e13 --To=250 --Te=253 --csv'
  '--trap=0.6,1e9,1e13 --trap=0.8,1e10,2e13 --To=250.5 --Te=420 --components'
  '--trap=0.8,1e8,1e13 --To=376 --Te=378.5'
  '--trap=0.8,1e8,1e13 --model=second --To=376 --Te=378.5 --components'
  '--trap=0.8,1e8,1e13 --model=general --order=2.5 --To=376 --Te=378.5'
  '--trap=0.6,1e9,1e13 --trap=0.8,1e10,2e13 --model=first --beta=0.05 --To=250 --Te=252 --components'
  '--trap=0.6,1e9,1e13 --trap=0.8,1e10,2e13 --B=4 --s=2 --To=250 --Te=252 --components'
  '--trap=0.6,1e9,1e13 --trap=0.8,1e10,2e13 --analyze'
  '--trap=0.6,1e9,1e13 --trap=0.8,1e10,2e13 --To=250 --Te=420 --analyze --csv'
  '--trap=0.6,1e9,1e13 --trap=0.8,1e10,2e13 --To=300 --Te=310 --analyze'
  # several traps refused
  '--trap=1,1,1 --Vt=1'
  '--trap=1,1,1 --Et=1 --Nt=2'
  '--trap=1,1,1 --trap=1,2'
  '--trap=1,1,1,1,1'
  '--trap=1,1,1 --model=scheme'
  '--model=first --components'
  '--components'
  '--trap=0.8,1e8,1e13 --components --analyze'
  '--trap=0.6,1e9,1e13 --trap=0.8,1e10,-1'
  '--trap=0.6,1e9,1e13 --trap=0.8,1e10,1e13,1'
  '--trap=0.6,1e9,1e13 --trap=0.8,x,1e13'
  '--trap=0.6,1e9,1e13 --trap=0.8,1e10,1e13 --s=0'
  '--trap=0.6,1e9,1e13 --trap=0.8,1e10,1e13 --To=300 --Te=200'
  "--trap=1,1,1 --fit=$curve"
  '--trap=1,1,1 --rates=1,2'
  '--trap=1,1,1 --N=1 --model=second'
  '--trap'
  '--components=1'
  # the Tm-Tstop series
  '--trap=0.6,1e9,1e13 --trap=0.8,1e10,2e13 --To=250 --Te=420 --tstop=280:420:70'
  '--trap=0.6,1e9,1e13 --trap=0.8,1e10,2e13 --To=250 --Te=420 --tstop 260:400:20 --csv'
  '--trap=0.6,1e9,1e13,2 --trap=0.8,1e10,2e13 --model=second --To=250 --Te=420 --tstop=300:300:5'
  '--trap=0.6,1e9,1e13 --trap=0.85,1e9,2e13 --trap=1.2,1e11,1e13 --To=200 --Te=500 --tstop=210:490:35'
  '--tstop=250:350:50'
  '--model=first --tstop=250:350:25'
  '--model=first --beta=0.1 --tstop=250:350:25'
  '--model=second --tstop=300:400:50'
  '--model=general --order=2 --tstop=300:380:40 --csv'
  '--To=250.5 --tstop=250.5:400:37.5'
  # the Tm-Tstop series refused
  '--tstop=250:300'
  '--tstop=250:300:5:1'
  '--tstop=250:300:5 --analyze'
  '--tstop=250:450:5'
  '--tstop=150:300:5'
  '--tstop=250:300:0'
  '--tstop=250:300:-5'
  '--tstop=300:250:5'
  '--tstop=200:400:0.01'
  '--tstop=a:300:5'
  '--tstop=250::5'
  '--tstop=250:300:5 --model=scheme'
  '--tstop=250:300:5 --trap=1,1,1 --components'
  "--tstop=250:300:5 --fit=$curve"
  '--tstop=250:300:5 --model=first --rates=1,2'
  '--tstop=250:300:5 --B=0'
  '--tstop=250:300:5 --trap=0.6,1e9,1e13 --trap=0.8,1e10,-1'
  '--tstop'
  # more peak analyses and heating-rate series
  '--model=second --N=2e13 --analyze --csv'
  '--model=general --order=2.5 --To=300 --Te=380 --analyze'
  '--model=first --To=300 --Te=372 --analyze'
  '--model=first --rates=0.5,2,10 --Et=0.9 --Vt=1e10'
  '--model=second --N=2e13 --rates=0.5,2,10 --csv'
  '--model=general --order=1.5 --rates 1,2,4,8'
  '--model=first --rates=0.5,2 --beta=1'
  # JSON and correlations of one curve's fits
  "--fit=$curve --output=json"
  "--fit=$three --peaks=3 --output=json"
  "--fit=$three --peaks=3 --background=linear --output=json"
  "--fit=$three --peaks=3 --correlations"
  "--fit=$three --peaks=3 --model=general --correlations --csv"
  # joint fits of several rates
  "$joint --peaks=2"
  "$joint --peaks=auto"
  "$joint --peaks=2 --model=general"
  "$joint --peaks=2 --background=constant"
  "$joint --peaks=2 --weights=absolute --background=linear"
  "$joint --peaks=2 --output=json"
  "$joint --peaks=2 --output=rows"
  "$joint --peaks=2 --correlations"
  "--fit=$r05@0.5K/min --fit=$r50@0.833333K/s --peaks=2 --csv"
  # constraints: held, bounded, one b, on one curve and several
  "--fit=$r5@5K/min --peaks=2 --fix=1:Et=0.75"
  "--fit=$r5@5K/min --peaks=2 --fix=1:Et=0.75 --bounds=2:Et=1.0:1.05"
  "--fit=$r5@5K/min --peaks=2 --fix=2:Vt=1e12"
  "--fit=$r5@5K/min --peaks=2 --fix=1:Tm=390"
  "--fit=$r5@5K/min --peaks=2 --bounds=1:Vt=1e8:1e10 --output=json"
  "--fit=$r5@5K/min --peaks=2 --model=general --same=b"
  "--fit=$r5@5K/min --peaks=2 --model=general --fix=1:b=1.5 --same=b"
  "--fit=$r5@5K/min --peaks=2 --model=general --bounds=1:b=1.2:1.4 --correlations"
  "--fit=$r5@5K/min --peaks=2 --weights=relative --background=linear"
  "--fit=$r5@5K/min --peaks=2 --weights=relative --background=linear --bounds=1:Et=0.1:4.9"
  "$joint --peaks=2 --fix=1:Et=0.75"
  "$joint --peaks=2 --bounds=2:Et=1.0:1.2 --output=json"
  "$joint --peaks=2 --model=general --same=b"
  "$joint --peaks=2 --weights=relative --background=constant --fix=1:Et=0.75"
  # constraints refused
  "--fit=$r5@5K/min --peaks=2 --fix=3:Et=0.75"
  "--fit=$r5@5K/min --peaks=2 --fix=1:Et=9"
  "--fit=$r5@5K/min --peaks=2 --fix=1:Ex=0.7"
  "--fit=$r5@5K/min --peaks=2 --bounds=1:Et=1.1:1.0"
  "--fit=$r5@5K/min --peaks=2 --fix=1:b=1.5"
  "--fit=$r5@5K/min --peaks=2 --same=b"
  "--fit=$r5@5K/min --peaks=2 --fix=1:Tm=390 --fix=1:Vt=1e9"
  "--fit=$r5@5K/min --peaks=2 --fix=1:Et=0.7 --fix=1:Et=0.8"
  "--fit=$r5@5K/min --peaks=auto --fix=1:Et=0.7"
  "--fit=$r5@5K/min --fit=$r5@5K/min --peaks=2"
  "--fix=1:Et=0.7"
  "--fit=$r5@5K/min --peaks=2 --fix=Et=0.7"
  "--fit=$r5@5K/min --peaks=2 --bounds=1=Et:0.5"
  "--fit=$r5@5K/min --peaks=2 --fix=x:Et=0.7"
  "--fit=$r5@5K/min --peaks=2 --fix=0:Et=0.7"
  "--fit=$r5@5K/min --peaks=2 --fix=007:Et=0.7"
  "--fit=$r5@5K/min --peaks=2 --fix=1:Et=0.7:0.9"
  "--fit=$r5@5K/min --peaks=2 --bounds=1:Et=0.7"
  "--fit=$r5@5K/min --peaks=2 --fix=1:Vt=lots"
  "--fit=$r5@5K/min --peaks=2 --bounds=1:Et=0.7:x"
  "--fit=$r5@5K/min --peaks=2 --fix=1:Et=1e5000"
  "--fit=$r5@5K/min --peaks=2 --bounds=1:Et=0:1"
  "--fit=$r5@5K/min --peaks=2 --model=general --fix=1:b=1"
  "--fit=$r5@5K/min --peaks=2 --model=general --same=Et"
  "--fit=$r5@5K/min --peaks=2 --model=general --same=b --fix=1:b=1.5 --fix=2:b=1.6"
  "--fit=$r5@5K/min --peaks=2 --model=general --same=b --fix=1:b=1.5 --bounds=2:b=1.2:1.8"
  "--fit=$r5@5K/min --peaks=2 --fix=1:Et=0.7 --bounds=1:Et=0.6:0.8"
  "--fit=$r5@5 --peaks=2"
  "--fit=$r5@xK/min --peaks=2"
  "--fit=$r5@0K/min --peaks=2"
  "--fit=$r5@-1K/s --peaks=2"
  "--fit=$r5@5K/h --peaks=2"
  "--fit=$r5@1e400K/min --peaks=2"
  "--fit=$r5@1e5000K/min --peaks=2"
  "--fit=$r5 --fit=$r50@50K/min --peaks=2"
  "--fit=$r5@5K/min --B=5 --peaks=2"
  "--fit=$work/at@5K.txt --peaks=2"
  # a part of the curve, and Celsius
  "--fit=$three --peaks=3 --fit-range=300:460"
  "--fit=$three --peaks=2 --fit-range 300:420 --output=rows"
  "$joint --peaks=2 --fit-range=300:480"
  "--fit=$three --peaks=3 --fit-range=460:300"
  "--fit=$three --peaks=3 --fit-range=300"
  "--fit=$three --peaks=3 --fit-range=300:301"
  "--fit=$three --peaks=3 --fit-range=low:400"
  "--fit=$three --peaks=3 --fit-range=300:x"
  "--fit=$three --peaks=3 --fit-range=300:400:500"
  "--fit=$three --peaks=3 --fit-range=:400"
  "--fit=$three --peaks=3 --celsius"
  "--fit=$three --peaks=3 --celsius --output=json"
  "--fit=$three --peaks=3 --fit-range=30:180 --celsius"
  '--celsius'
  # the peak analysis of measured curves
  "--analyze=$curve"
  "--analyze=$curve --csv"
  "--analyze=$curve --celsius"
  "--analyze=$r5@5K/min"
  "--analyze=$r05@0.5K/min --analyze=$r5@5K/min --analyze=$r50@50K/min"
  "--analyze=$r05@0.5K/min --analyze=$r5@5K/min --analyze=$r50@50K/min --csv"
  "--analyze=$r5 --analyze=$r50"
  "--analyze=$r5@5K/min --analyze=$r5@5K/min"
  "--analyze=$work/missing.txt"
  "--analyze=$r5@5K/min --B=5"
  "--analyze=$r5@5K/min --fit=$curve"
  "--analyze=$r5@xK/min"
  "--analyze=$r5@0K/min"
  "--analyze=$r5@5"
  "--analyze=$r5@1e400K/min"
  "'--analyze=$r5@0.1 K/s'"
  # curves that give the heating-rate method no trap, and a subnormal current
  "--analyze=$r05@2K/min --analyze=$r50@2K/min"
  "--analyze=$curve@2K/min --analyze=$work/shifted.txt@0.0333333333333333K/s"
  "--analyze=$curve@4K/min --analyze=$work/shifted.txt@2K/min"
  "--analyze=$curve@2K/min --analyze=$work/shifted.txt@4K/min"
  "--fit=$work/subnormal.txt"
  "--fit=$work/subnormal.txt --weights=relative"
  "--fit=$work/subnormal.txt --weights=relative --peaks=auto"
  "--analyze=$work/subnormal.txt"
)

run() {  # binary, side (old or new), words...: stdout, stderr and exit status to $work/<side>.*
  local binary=$1 side=$2
  shift 2
  local status=0
  "$binary" "$@" >"$work/$side.out" 2>"$work/$side.err" || status=$?
  echo "$status" >"$work/$side.status"
}

# Whether two outputs agree: byte for byte with --exact, else number by number to 1e-6 relative
# (JSON as data), the iteration counts left out and all other text byte for byte.
cat >"$work/same.py" <<'PYTHON'
import json, math, re, sys

NUMBER = re.compile(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?|[-+]?(?:INF|NAN|inf|nan)")

def close(a, b):
    if a == b or (math.isnan(a) and math.isnan(b)):
        return True
    return abs(a - b) <= 1e-6 * max(abs(a), abs(b))

def same_json(a, b):
    if isinstance(a, dict) and isinstance(b, dict):
        keys = set(a) | set(b)
        keys.discard("iterations")
        return all(k in a and k in b and same_json(a[k], b[k]) for k in keys)
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same_json(x, y) for x, y in zip(a, b))
    if isinstance(a, (int, float)) and isinstance(b, (int, float)) and not isinstance(a, bool):
        return close(float(a), float(b))
    return a == b

def same_text(a, b):
    la, lb = a.splitlines(), b.splitlines()
    if len(la) != len(lb):
        return False
    for x, y in zip(la, lb):
        if x.startswith("iterations") and y.startswith("iterations"):
            continue
        if NUMBER.sub("#", x) != NUMBER.sub("#", y):
            return False
        nx, ny = NUMBER.findall(x), NUMBER.findall(y)
        if not all(close(float(p), float(q)) for p, q in zip(nx, ny)):
            return False
    return True

a, b = (open(f, encoding="utf-8", errors="surrogateescape").read() for f in sys.argv[1:3])
try:
    same = same_json(json.loads(a), json.loads(b))
except ValueError:
    same = same_text(a, b)
sys.exit(0 if same else 1)
PYTHON
same() {
  cmp -s "$1" "$2" || { [ $exact = 0 ] && python3 "$work/same.py" "$1" "$2"; }
}

differences=0
for line in "${cases[@]}"; do
  eval "words=($line)"
  run "$old" old "${words[@]}"
  run "$new" new "${words[@]}"
  for stream in out err status; do
    if ! same "$work/old.$stream" "$work/new.$stream"; then
      differences=$((differences + 1))
      echo "tscscan $line: $stream differs"
      diff -u --label "old $stream" --label "new $stream" "$work/old.$stream" \
        "$work/new.$stream" || true
    fi
  done
done

# A reader that goes away after one line: the output ends quietly with status 0.
piped=(
  '--Te=5000'
  '--trap=0.6,1e9,1e13 --trap=0.8,1e10,2e13 --Te=5000 --components'
  '--trap=0.6,1e9,1e13 --trap=0.8,1e10,2e13 --To=250 --Te=420 --tstop=250:420:1'
)
for line in "${piped[@]}"; do
  eval "words=($line)"
  for side in old new; do
    binary=$old
    [ "$side" = new ] && binary=$new
    set +o pipefail
    "$binary" "${words[@]}" 2>"$work/$side.err" | head -1 >"$work/$side.out"
    echo "${PIPESTATUS[0]}" >"$work/$side.status"
    set -o pipefail
  done
  for stream in out err status; do
    if ! cmp -s "$work/old.$stream" "$work/new.$stream"; then
      differences=$((differences + 1))
      echo "tscscan $line | head -1: $stream differs"
    fi
  done
done

count=$((${#cases[@]} + ${#piped[@]}))
if [ "$differences" -ne 0 ]; then
  echo "$differences difference(s) in $count command lines"
  exit 1
fi
echo "$count command lines: stdout, stderr and exit status identical"
