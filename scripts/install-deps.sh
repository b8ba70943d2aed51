#!/usr/bin/env bash
# Installs every Debian package that building, running and testing tscsim needs.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev qt6-translations-l10n
  libboost-math-dev libcminpack-dev
  clang libclang-rt-14-dev clang-tidy locales
  xvfb xauth xdotool imagemagick x11-utils python3
  fonts-ipafont-gothic fonts-ipafont-mincho
  dpkg-dev fakeroot file lintian desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
