#!/usr/bin/env bash
# The set-up scripts on a machine where they cannot install: a user without root and without
# sudo gets the apt-get command to run as root and status 2, and nothing is built; a build
# folder holding another user's files is named, with how to clear it, and status 2.
# Usage: scripts_test.sh SOURCE_DIR
#
# The scripts run with a PATH of stand-ins only: `id` answers a user who owns nothing here,
# `dpkg-query` finds no package installed, `cmake` notes that it was called, and there is no
# sudo.
set -euo pipefail
source=$1

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vondalix-scripts.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failed=0
Fail() {
  echo "FAIL: $*"
  failed=1
}

bin=$scratch/bin
mkdir -p "$bin"
for tool in bash dirname grep find stat; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
stranger=$(($(id -u) + 1))
printf '#!/bin/bash\n[ "$1" = -u ] && echo %s || /usr/bin/id "$@"\n' "$stranger" >"$bin/id"
printf '#!/bin/bash\nexit 1\n' >"$bin/dpkg-query"
printf '#!/bin/bash\necho "$*" >>"%s/cmake-called"\n' "$scratch" >"$bin/cmake"
chmod +x "$bin"/id "$bin"/dpkg-query "$bin"/cmake

# A copy of the scripts, so that the build folders made here are the scratch folder's.
tree=$scratch/src
mkdir "$tree"
cp -r "$source/scripts" "$tree/scripts"

# Run SCRIPT: its output, with its status on the last line.
Run() { (cd "$tree" && PATH=$bin bash "scripts/$1" 2>&1; echo "status $?") || true; }

for script in play.sh test.sh package.sh serve.sh; do
  output=$(Run "$script")
  first=$(head -n 1 <<<"$output")
  case "$first" in
    "Missing packages; as root, run: apt-get update && apt-get install --no-install-recommends "*) ;;
    *) Fail "$script without sudo says: $first" ;;
  esac
  grep -qx "Then run scripts/$script again." <<<"$output" || Fail "$script: no rerun line: $output"
  [ "$(tail -n 1 <<<"$output")" = "status 2" ] || Fail "$script: $(tail -n 1 <<<"$output")"
  [ ! -e "$scratch/cmake-called" ] || Fail "$script without sudo ran cmake"
  grep -q ' cmake ' <<<"$first" || Fail "$script does not ask for cmake: $first"
done

# A build folder of another user: with every package there, the scripts stop before CMake.
printf '#!/bin/bash\necho "install ok installed"\n' >"$bin/dpkg-query"
mkdir -p "$tree/build/CMakeFiles" "$tree/build-deb" "$tree/build-web"
touch "$tree/build/CMakeCache.txt" "$tree/build-deb/CMakeCache.txt" "$tree/build-web/CMakeCache.txt"
for run in "play.sh|build" "test.sh|build" "package.sh|build-deb" "serve.sh|build-web"; do
  script=${run%|*} folder=${run#*|}
  output=$(Run "$script")
  expected="$folder/ holds files of $(stat -c %U "$tree/$folder") (a run as root?); clear it with: sudo rm -rf $folder
status 2"
  [ "$output" = "$expected" ] || Fail "$script with a foreign $folder/ says: $output"
  [ ! -e "$scratch/cmake-called" ] || Fail "$script with a foreign $folder/ ran cmake"
done

[ "$failed" -eq 0 ] && echo "ok   the scripts stop clearly without sudo and before a foreign build folder"
exit "$failed"
