#!/usr/bin/env bash
# Runs every command the README and the guides show and compares what it prints with the text
# shown after it, so that the transcripts stay true to the binary.
#   scripts/check-docs.sh [--update] BUILD_DIR [FILE.md ...]   (default: README.md docs/*.md)
#
# Only ```console blocks are run; ```sh blocks (make, cmake, starting the window) never are.
# In a console block a line "$ COMMAND" starts a command, following lines "> MORE" continue it,
# and every other line up to the next "$ " is the expected output (stdout and stderr together,
# as in a terminal). The documented binary path build/dev/src/cli/tscscan is replaced by
# BUILD_DIR/src/cli/tscscan; commands run in bash from the repository's top folder, in the
# C.UTF-8 locale.
# Prints each command whose output differs (file, line, command, unified diff) and exits 1 if
# any does. --update writes what the commands print now into the files instead (review the
# result with git diff before committing it).
set -uo pipefail

update=no
if [ "${1:-}" = --update ]; then
  update=yes
  shift
fi
if [ $# -lt 1 ]; then
  echo "usage: $0 [--update] BUILD_DIR [FILE.md ...]" >&2
  exit 2
fi
build=$(realpath "$1")
shift
cd "$(dirname "$0")/.."
if [ ! -x "$build/src/cli/tscscan" ]; then
  echo "check-docs: no $build/src/cli/tscscan (build the tscscan target first)" >&2
  exit 2
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  shopt -s nullglob
  files=(README.md docs/*.md)
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

commands=0
failures=0
updated=0

# Runs the command collected in $command, compares its output with $expected and writes the
# output to keep (the expected text, or with --update the actual one) to the rewritten file.
check() {
  commands=$((commands + 1))
  local run=${command//build\/dev\/src\/cli\/tscscan/$build/src/cli/tscscan}
  printf '%s' "$expected" >"$work/expected"
  LC_ALL=C.UTF-8 bash -c "$run" >"$work/actual" 2>&1 </dev/null
  if cmp -s "$work/expected" "$work/actual"; then
    printf '%s' "$expected" >>"$work/rewritten"
    return
  fi
  if [ "$update" = yes ]; then
    updated=$((updated + 1))
    echo "check-docs: $file:$start: updated"
    cat "$work/actual" >>"$work/rewritten"
    # A block's lines end with a newline; output without one would run into the next line.
    [ -s "$work/actual" ] && [ "$(tail -c 1 "$work/actual" | od -An -c | tr -d ' ')" != '\n' ] &&
      echo >>"$work/rewritten"
    return
  fi
  failures=$((failures + 1))
  echo "check-docs: $file:$start: the output differs"
  printf '%s\n' "$command" | sed 's/^/    /'
  diff -u --label "shown in $file" --label "printed now" "$work/expected" "$work/actual"
  echo
  printf '%s' "$expected" >>"$work/rewritten"
}

for file in "${files[@]}"; do
  : >"$work/rewritten"
  inBlock=no
  command=""
  expected=""
  start=0
  number=0
  while IFS= read -r line || [ -n "$line" ]; do
    number=$((number + 1))
    if [ "$inBlock" = no ]; then
      [ "$line" = '```console' ] && inBlock=yes
      printf '%s\n' "$line" >>"$work/rewritten"
      continue
    fi
    if [ "$line" = '```' ]; then
      [ -n "$command" ] && check
      inBlock=no
      command=""
      expected=""
    elif [[ "$line" == '$ '* ]]; then
      [ -n "$command" ] && check
      command=${line#\$ }
      expected=""
      start=$number
    elif [[ "$line" == '> '* && -z "$expected" && -n "$command" ]]; then
      command+=$'\n'"${line#> }"
    elif [ -n "$command" ]; then
      expected+="$line"$'\n'
      continue
    else
      echo "check-docs: $file:$number: output before any command in a console block" >&2
      failures=$((failures + 1))
    fi
    printf '%s\n' "$line" >>"$work/rewritten"
  done <"$file"
  if [ "$inBlock" = yes ]; then
    echo "check-docs: $file: a console block is not closed" >&2
    failures=$((failures + 1))
  fi
  if [ "$update" = yes ] && ! cmp -s "$file" "$work/rewritten"; then
    cat "$work/rewritten" >"$file"
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "check-docs: $failures of $commands documented commands differ from what the binary prints"
  echo "check-docs: after checking that the new output is right: $0 --update BUILD_DIR"
  exit 1
fi
if [ "$update" = yes ]; then
  echo "check-docs: $updated of $commands documented commands updated in ${#files[@]} files"
else
  echo "check-docs: $commands documented commands in ${#files[@]} files print what is shown"
fi
