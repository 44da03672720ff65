#!/usr/bin/env bash
# Installs the project into a scratch prefix in both layouts and checks that each puts exactly
# the expected files there (nothing missing, nothing besides), and that its manual page gives
# the files' default of its layout: the current directory, or the XDG data home for games/.
# Usage: install_layout.sh CMAKE SOURCE_DIR PROGRAM GENERATOR
#
# Each layout gets a configure of its own in a scratch build folder. The program built there
# would be the same as PROGRAM, which is copied in instead: the layout is under test, not the
# compiler.
set -euo pipefail
cmake=$1 source=$2 program=$3 generator=$4

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vondalix-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# Only CPack sets this, for the .deb; a stray one would change the layout.
unset VONDALIX_PACKAGE_DEBIAN

docs="share/doc/vondalix/CHANGELOG.md
share/doc/vondalix/LICENSE
share/doc/vondalix/README.md
share/doc/vondalix/docs/board.svg
share/man/man6/vondalix.6"

failed=0
# CheckLayout NAME GAMES_DIRS PROGRAM_PATH DEFAULT: the program there, and the documents.
CheckLayout() {
  local name=$1 gamesDirs=$2 programPath=$3 filesDefault=$4
  local expected="$programPath
$docs"
  local build="$scratch/build-$name" prefix="$scratch/prefix-$name"
  "$cmake" -S "$source" -B "$build" -G "$generator" -DVONDALIX_TESTS=OFF \
    -DVONDALIX_GAMES_DIRS="$gamesDirs" >"$scratch/configure-$name.log" 2>&1 || {
    cat "$scratch/configure-$name.log"
    echo "FAIL $name: configure failed"
    failed=1
    return
  }
  cp "$program" "$build/vondalix"
  "$cmake" --install "$build" --prefix "$prefix" >"$scratch/install-$name.log" 2>&1 || {
    cat "$scratch/install-$name.log"
    echo "FAIL $name: install failed"
    failed=1
    return
  }
  local installed
  installed=$(cd "$prefix" && find . -mindepth 1 ! -type d | sed 's|^\./||' | LC_ALL=C sort)
  expected=$(printf '%s\n' "$expected" | LC_ALL=C sort)
  if [ "$installed" != "$expected" ]; then
    echo "FAIL $name layout (VONDALIX_GAMES_DIRS=$gamesDirs): installed files differ (-expected +installed)"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$installed") | sed -n 's/^< /-/p; s/^> /+/p' ||
      true
    failed=1
    return
  fi
  if [ ! -x "$prefix/$programPath" ]; then
    echo "FAIL $name: the installed program is not executable"
    failed=1
    return
  fi
  local said
  said=$(sed -n 's/^The default is \(.*directory\|.*vondalix\\fR\)\.$/\1/p' \
    "$prefix/share/man/man6/vondalix.6")
  if [ "$said" != "$filesDefault" ]; then
    echo "FAIL $name: the manual page gives the files' default as '$said', not '$filesDefault'"
    failed=1
    return
  fi
  echo "ok   $name layout: $(printf '%s\n' "$installed" | tr '\n' ' ')"
}

CheckLayout default OFF bin/vondalix "the current directory"
CheckLayout games ON games/vondalix '\fI\%${XDG_DATA_HOME:\-$HOME/.local/share}/vondalix\fR'
exit "$failed"
