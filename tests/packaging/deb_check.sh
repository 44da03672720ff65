#!/usr/bin/env bash
# Checks a built .deb as Debian would and as a first user meets it: lintian (-EIL +pedantic)
# finds no error and no warning; the changelog reads as a Debian changelog and the manual page
# is clean roff that fits 80 columns; unpacked into a scratch root, the program prints its
# version, keeps its files in ${XDG_DATA_HOME:-$HOME/.local/share}/vondalix, creates that with
# mode 0700, and without HOME, or with a data home it cannot use or that others can change,
# says so and exits with 1.
# Usage: deb_check.sh PACKAGE.deb VERSION
set -euo pipefail
deb=$1 version=$2

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vondalix-deb.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failed=0
Fail() {
  echo "FAIL: $*"
  failed=1
}

dpkg-deb -f "$deb" Package Version Section Maintainer Depends Recommends
# Control fields, each as the package must have it. ALSA's library is loaded when the sound card
# is first used, so dpkg-shlibdeps does not see it: recommended (the game rings the bell
# without it), never a dependency.
while IFS='|' read -r field expected; do
  value=$(dpkg-deb -f "$deb" "$field")
  [ "$value" = "$expected" ] || Fail "$field is '$value', not '$expected'"
done <<'EOT'
Package|vondalix
Section|games
Recommends|libasound2
EOT
grep -q libasound <<<"$(dpkg-deb -f "$deb" Depends)" && Fail "Depends names ALSA's library"
# Informational tags stay (docs/packaging.md says why each is left); errors and warnings fail.
lintianStatus=0
tags=$(lintian -EIL +pedantic --fail-on error,warning "$deb" 2>&1) || lintianStatus=$?
grep -v 'root privileges' <<<"$tags" || true
[ "$lintianStatus" -eq 0 ] || Fail "lintian reports an error or a warning (status $lintianStatus)"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
program=$root/usr/games/vondalix
doc=$root/usr/share/doc/vondalix

gunzip -c "$doc/changelog.gz" >"$scratch/changelog"
parsed=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version 2>&1) || true
[ "$parsed" = "$version" ] || Fail "dpkg-parsechangelog reads '$parsed', not '$version'"

gunzip -c "$root/usr/share/man/man6/vondalix.6.gz" >"$scratch/vondalix.6"
# Clean roff, at most 80 columns wide (the files' default of this build included).
bash "$(dirname "$0")/../docs/manual_page.sh" "$scratch/vondalix.6" ||
  Fail "the manual page is not clean"
grep -q '@[A-Z_]*@' "$scratch/vondalix.6" && Fail "the manual page has a word left to fill in"
[ -f "$doc/docs/board.svg" ] || Fail "the README's picture is not where its link points"

# The libraries the loader maps at every start: the C++ runtime shared, as Debian's policy
# wants it (never linked statically), and ALSA's library not among them (loaded at the first
# use of the sound card).
needed=$(objdump -p "$program" | sed -n 's/^ *NEEDED *//p')
grep -qx 'libstdc++.so.6' <<<"$needed" || Fail "the C++ runtime is not a shared library: $needed"
grep -q libasound <<<"$needed" && Fail "the loader maps ALSA's library at every start"

printed=$("$program" --version)
[ "$printed" = "vondalix $version" ] || Fail "--version printed: $printed"

# The files' directory: under HOME, made private on the first start (which then stops, with
# no terminal, before the screen), and never in the directory the game starts in.
home=$scratch/home
mkdir -p "$home" "$scratch/here"
expected=$home/.local/share/vondalix
named=$(cd "$scratch/here" && env -u XDG_DATA_HOME -u VONDALIX_DIR HOME="$home" "$program" \
  --help | grep -x "  $expected") || Fail "--help does not name $expected"
(cd "$scratch/here" && env -u XDG_DATA_HOME -u VONDALIX_DIR HOME="$home" "$program" \
  </dev/null >/dev/null 2>&1) || true
for made in "$home/.local" "$home/.local/share" "$expected"; do
  mode=$(stat -c %a "$made" 2>/dev/null || echo missing)
  [ "$mode" = 700 ] || Fail "$made: mode $mode, not 700"
done
[ -z "$(ls -A "$scratch/here")" ] || Fail "the game wrote into the directory it started in"
status=0
message=$(cd "$scratch/here" && env -u HOME -u XDG_DATA_HOME -u VONDALIX_DIR "$program" 2>&1 \
  </dev/null) || status=$?
[ "$status" -eq 1 ] || Fail "without HOME the status is $status, not 1"
[ "$message" = "vondalix: HOME is not set: name the files' directory with --dir" ] ||
  Fail "without HOME it says: $message"

# A data home that cannot hold the directory: the same error as for --dir.
touch "$scratch/afile"
status=0
message=$(cd "$scratch/here" && XDG_DATA_HOME="$scratch/afile" "$program" 2>&1 </dev/null) ||
  status=$?
[ "$status" -eq 1 ] || Fail "with XDG_DATA_HOME a file the status is $status, not 1"
[ "$message" = "vondalix: cannot keep the game's files in this directory:
  $scratch/afile/vondalix
  cannot create it: Not a directory" ] || Fail "with XDG_DATA_HOME a file it says: $message"

# A data home others can write to is refused, before anything is written there.
mkdir -p "$scratch/shared/vondalix"
chmod 0777 "$scratch/shared/vondalix"
status=0
message=$(cd "$scratch/here" && XDG_DATA_HOME="$scratch/shared" HOME="$home" "$program" 2>&1 \
  </dev/null) || status=$?
[ "$status" -eq 1 ] || Fail "with a world-writable data home the status is $status, not 1"
[ "$message" = "vondalix: cannot keep the game's files in this directory:
  $scratch/shared/vondalix
  not private: it is writable by others (mode 0777)" ] ||
  Fail "with a world-writable data home it says: $message"
[ -z "$(ls -A "$scratch/shared/vondalix")" ] || Fail "the game wrote into a data home not its own"

[ "$failed" -eq 0 ] && echo "$(basename "$deb"): lintian clean, $printed, files in ${named#  }"
exit "$failed"
