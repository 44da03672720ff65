#!/bin/sh
# Writes CHANGELOG.md as a Debian changelog, compressed with gzip -9n: one entry per version,
# newest first, each section a bullet and each item below it, wrapped at 78 columns. An
# unreleased version is dated by UNRELEASED_EPOCH (seconds since 1970, UTC) and goes to the
# distribution UNRELEASED, as Debian's tools write one in progress.
# Usage: debian_changelog.sh CHANGELOG.md MAINTAINER UNRELEASED_EPOCH OUTPUT.gz
set -eu
changelog=$1 maintainer=$2 unreleasedEpoch=$3 output=$4
export LC_ALL=C

# awk marks each entry's closing line with its date as written; the loop below spells the date
# the way Debian wants it (date -R), since awk has no portable way to.
awk -v maintainer="$maintainer" '
  function wrap(first, rest, text,    n, words, i, line) {
    n = split(text, words, / +/)
    line = first
    for (i = 1; i <= n; i++) {
      if (words[i] == "") continue
      if (line != first && line != rest && length(line) + 1 + length(words[i]) > 78) {
        print line; line = rest
      }
      line = (line == first || line == rest) ? line words[i] : line " " words[i]
    }
    if (line != rest) print line
  }
  function flushItem() { if (item != "") wrap("    - ", "      ", item); item = "" }
  function flushEntry() {
    flushItem()
    if (version != "") { print ""; print " -- " maintainer "  @DATE@" date; print "" }
    version = ""
  }
  /^## \[/ {
    flushEntry()
    version = $2; gsub(/[][]/, "", version)
    date = $4
    distribution = (date ~ /^[0-9]+-[0-9]+-[0-9]+$/) ? "unstable" : "UNRELEASED"
    print "vondalix (" version ") " distribution "; urgency=medium"
    print ""
    section = 0
    next
  }
  version == "" { next }
  /^### / {
    flushItem()
    if (section) print ""
    section = 1
    print "  * " substr($0, 5) ":"
    next
  }
  /^- / { flushItem(); item = substr($0, 3); next }
  /^  +[^ ]/ && item != "" { line = $0; sub(/^ +/, "", line); item = item " " line; next }
  /^$/ { flushItem(); next }
  END { flushEntry() }
' "$changelog" | while IFS= read -r line; do
  case "$line" in
    *"  @DATE@"*)
      day=${line##*@DATE@}
      case "$day" in
        [0-9]*) stamp=$(date -u -R -d "$day") ;;
        *) stamp=$(date -u -R -d "@$unreleasedEpoch") ;;
      esac
      printf '%s  %s\n' "${line%%  @DATE@*}" "$stamp"
      ;;
    *) printf '%s\n' "$line" ;;
  esac
done | gzip -9n >"$output"
