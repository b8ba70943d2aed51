#!/usr/bin/env bash
# Checks the house naming rule (.clang-tidy) on every source file of src/, and of python/ when the
# build compiles the Python module, with the compile commands of a configured build (default
# build/dev). Fails when any file has a finding.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/dev}"
if [ ! -f "$build/compile_commands.json" ]; then
  echo "tidy.sh: $build/compile_commands.json is missing; configure the build first" >&2
  exit 1
fi
# Generated sources (uic, moc) are compiled from build/; only our own files are checked.
mapfile -t files < <(git ls-files 'src/*.cpp')
if grep -q '/python/module\.cpp"' "$build/compile_commands.json"; then
  mapfile -t -O "${#files[@]}" files < <(git ls-files 'python/*.cpp')
fi
# One clang-tidy per file, as many at once as there are cores; the findings are printed as they
# come and any of them fails the check. A release build compiles the Python module with GCC's LTO
# flags, which clang does not take; they change nothing that is checked.
printf '%s\0' "${files[@]}" |
  xargs -0 -P "$(nproc)" -n 1 sh -c \
    'clang-tidy -p "$0" --quiet --extra-arg=-Wno-ignored-optimization-argument "$1" 2>/dev/null' \
    "$build"
