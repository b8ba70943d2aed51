#!/usr/bin/env bash
# Installs every Debian package that building, running and testing tscsim needs.
# Then generates the locales the tests use. Safe to run again: packages and locales already
# present are left alone.
set -euo pipefail

packages=(
  build-essential cmake make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins libgl-dev qt6-translations-l10n
  ccache libboost-math-dev libcminpack-dev libeigen3-dev nlohmann-json3-dev
  clang libclang-rt-14-dev clang-tidy locales
  xvfb xauth xdotool imagemagick x11-utils python3
  pybind11-dev python3-dev python3-numpy python3-pytest python3-matplotlib python3-scipy
  python3-venv python3-pip python3-setuptools python3-wheel
  fonts-ipafont-gothic fonts-ipafont-mincho
  dpkg-dev fakeroot file lintian desktop-file-utils
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The locales the tests switch to: a decimal comma (German) and a decimal point (US English).
# locale -a lists de_DE.UTF-8 as de_DE.utf8; only missing ones are enabled and generated.
test_locales=(de_DE.UTF-8 en_US.UTF-8)
available=$(locale -a 2>/dev/null || true)
absent=()
for l in "${test_locales[@]}"; do
  grep -qix "${l%%.*}.utf-\?8" <<<"$available" || absent+=("$l")
done
if [ ${#absent[@]} -gt 0 ]; then
  for l in "${absent[@]}"; do
    if grep -q "^# *$l UTF-8\$" /etc/locale.gen; then
      "${sudo_cmd[@]}" sed -i "s/^# *\($l UTF-8\)\$/\1/" /etc/locale.gen
    elif ! grep -q "^$l UTF-8\$" /etc/locale.gen; then
      echo "$l UTF-8" | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
    fi
  done
  "${sudo_cmd[@]}" locale-gen
fi
