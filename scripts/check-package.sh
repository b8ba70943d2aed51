#!/usr/bin/env bash
# Checks what a release build installs and packages: `cmake --install` puts every file in place;
# in the Debian package lintian finds no error, the desktop entry validates, and the extracted
# tscscan runs the default scan and prints its version.
#   scripts/check-package.sh [build folder, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/tscsim_${version}_amd64.deb"
[ -f "$deb" ] || { echo "check-package: no $deb (build the 'package' target first)" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/prefix" > /dev/null
for path in bin/tscsim bin/tscscan share/applications/tscsim.desktop \
    share/icons/hicolor/scalable/apps/tscsim.svg share/man/man1/tscscan.1 \
    share/doc/tscsim/README.md share/doc/tscsim/docs/user-guide.md \
    share/doc/tscsim/docs/developer-guide.md share/doc/tscsim/docs/screenshot.png; do
  [ -e "$scratch/prefix/$path" ] || { echo "check-package: install left out $path" >&2; exit 1; }
done
for page in tscscan tscsim; do
  grep -q "^\.TH .* \"tscsim $version\" " "$scratch/prefix/share/man/man1/$page.1" ||
    { echo "check-package: $page(1) does not name version $version" >&2; exit 1; }
done

dpkg-deb -x "$deb" "$scratch/root"

for path in usr/bin/tscsim usr/bin/tscscan usr/share/applications/tscsim.desktop \
    usr/share/icons/hicolor/scalable/apps/tscsim.svg usr/share/man/man1/tscscan.1.gz \
    usr/share/doc/tscsim/README.md usr/share/doc/tscsim/docs/user-guide.md \
    usr/share/doc/tscsim/copyright; do
  [ -e "$scratch/root/$path" ] || { echo "check-package: $path missing from $deb" >&2; exit 1; }
done
desktop-file-validate "$scratch/root/usr/share/applications/tscsim.desktop"

tscscan="$scratch/root/usr/bin/tscscan"
[ "$("$tscscan" --version)" = "tscscan $version" ] || { echo "check-package: wrong --version" >&2; exit 1; }
"$tscscan" > "$scratch/scan.txt"
rows=$(($(wc -l < "$scratch/scan.txt") - 1))
last=$(tail -1 "$scratch/scan.txt")
if [ "$rows" -ne 201 ] || [ "$last" != $'400\t1.69512725827282E-12\t1.38579771719641E-11\t377' ]; then
  echo "check-package: the default scan gave $rows rows, last '$last'" >&2
  exit 1
fi

# Errors fail the check; warnings and notes are listed for the reader.
lintian --tag-display-limit 0 "$deb" > "$scratch/lintian.txt" 2>&1 || true
cat "$scratch/lintian.txt"
if grep -q '^E:' "$scratch/lintian.txt"; then
  echo "check-package: lintian reports errors" >&2
  exit 1
fi
echo "check-package: $deb ($(stat -c %s "$deb") bytes) is sound: 201 rows, $("$tscscan" --version)"
