#!/usr/bin/env bash
# Checks what a release build installs and packages: `cmake --install` puts every file in place;
# in the Debian package lintian finds no error, the desktop entry validates, the extracted
# tscscan runs the default scan and prints its version, and Debian's python3 imports the extracted
# Python module (when the build made one) and gives the same last row.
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
python_module=$(sed -n 's/^TSCSIM_PYTHON_INSTALL_DIR:STRING=//p' "$build/CMakeCache.txt")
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

# The module from the package's own dist-packages, not the build tree's; numpy from the system.
if [ -n "$python_module" ] && compgen -G "$build/python/tscsim.*.so" > /dev/null; then
  modules=("$scratch/root/usr/$python_module"/tscsim.*.so)
  [ -e "${modules[0]}" ] || { echo "check-package: no Python module in $deb" >&2; exit 1; }
  dpkg-deb -f "$deb" Depends | grep -q 'python3-numpy' ||
    { echo "check-package: $deb does not depend on python3-numpy" >&2; exit 1; }
  row=$(cd "$scratch" && PYTHONPATH="$scratch/root/usr/$python_module" /usr/bin/python3 -c '
import tscsim
r = tscsim.scan()
print(tscsim.__version__, "\t".join(tscsim.format_number(r[c][-1]) for c in ("T", "I", "Ipk", "Tpk")))')
  if [ "$row" != "$version $last" ]; then
    echo "check-package: the Python module gave '$row'" >&2
    exit 1
  fi
fi

# Errors fail the check; warnings and notes are listed for the reader.
lintian --tag-display-limit 0 "$deb" > "$scratch/lintian.txt" 2>&1 || true
cat "$scratch/lintian.txt"
if grep -q '^E:' "$scratch/lintian.txt"; then
  echo "check-package: lintian reports errors" >&2
  exit 1
fi
echo "check-package: $deb ($(stat -c %s "$deb") bytes) is sound: 201 rows, $("$tscscan" --version)"
