#!/usr/bin/env bash
# The three places that describe the command line agree: `vondalix --help`, the manual page
# and the README's "Command line" section name the same options, the same environment
# variables with the same defaults, and the same exit statuses. No --help line is wider than
# 79 columns.
# Usage: agreement.sh PATH_TO_VONDALIX SOURCE_DIR
set -euo pipefail

binary=$1
source=$2
manual=$source/docs/vondalix.6
readme=$source/README.md
failed=0

Fail() {
  echo "FAIL: $*"
  failed=1
}

# Each extractor prints one fact a line, "option -d", "variable ESCDELAY=40", "status 2",
# sorted.

# --help: the entries of its "Options:", "Environment:" and "Exit status" paragraphs. An
# entry starts two columns in; deeper lines continue it. A blank line ends a paragraph.
HelpFacts() {
  awk '
    function flush() {
      if (name != "") {
        if (match(text, /\(default: [^)]*\)/)) {
          print "variable " name "=" substr(text, RSTART + 10, RLENGTH - 11)
        } else {
          print "variable " name "="
        }
      }
      name = ""; text = ""
    }
    /^$/ { flush(); part = ""; next }
    /^Options:/ { part = "options"; next }
    /^Environment:/ { part = "environment"; next }
    /^Exit status/ { part = "status"; next }
    part == "options" && /^  -/ {
      for (i = 1; i <= NF && $i ~ /^-/; i++) {
        word = $i; sub(/[=,].*/, "", word); print "option " word
      }
    }
    part == "environment" && /^  [A-Z]/ { flush(); name = $1; text = $0; next }
    part == "environment" && /^   / { text = text " " $0 }
    part == "status" && /^  [0-9]/ { print "status " $1 }
    END { flush() }
  ' | sort
}

# The manual page's source: the tags of the .TP entries under "Options" in DESCRIPTION,
# under ENVIRONMENT (with "The default is ..." from the entry's text) and under EXIT STATUS.
ManualFacts() {
  awk '
    function flush() {
      if (name != "") {
        if (match(text, /The default is [^.]*\./)) {
          print "variable " name "=" substr(text, RSTART + 15, RLENGTH - 16)
        } else {
          print "variable " name "="
        }
      }
      name = ""; text = ""
    }
    {
      gsub(/\\f[BIRP]/, ""); gsub(/\\-/, "-"); gsub(/\\[&%]/, "")
      gsub(/\\\(lq|\\\(rq/, "\"")
    }
    /^\.SH/ { flush(); section = $0; sub(/^\.SH */, "", section); gsub(/"/, "", section)
              subsection = ""; next }
    /^\.SS/ { flush(); subsection = $0; sub(/^\.SS */, "", subsection); next }
    /^\.(TP|PP|P|LP)( |$)/ { flush(); tagNext = ($1 == ".TP"); next }
    tagNext {
      tagNext = 0
      tag = $0; sub(/^\.[A-Z]+ */, "", tag); gsub(/"/, "", tag)
      if (section == "DESCRIPTION" && subsection == "Options") {
        n = split(tag, words, /[ ,]+/)
        for (i = 1; i <= n; i++) {
          if (words[i] ~ /^-/) { word = words[i]; sub(/=.*/, "", word); print "option " word }
        }
      } else if (section == "ENVIRONMENT") {
        name = tag; text = ""
      } else if (section == "EXIT STATUS" && tag ~ /^[0-9]+$/) {
        print "status " tag
      }
      next
    }
    name != "" { line = $0; sub(/^\.[A-Z]+ */, "", line); gsub(/"/, "", line)
                 text = text " " line }
    END { flush() }
  ' "$manual" | sort
}

# The README: the tables of its "## Command line" section, told apart by their header rows
# ("| option |", "| variable |", "| exit status |").
ReadmeFacts() {
  awk -F '|' '
    function trim(s) { gsub(/^[ `]+|[ `]+$/, "", s); return s }
    /^## / { inside = ($0 ~ /^## Command line/); next }
    !inside || !/^\|/ { next }
    /^\|[ -]*-[ -]*\|/ { next }
    {
      first = trim($2)
      if (first == "option" || first == "variable" || first == "exit status") {
        table = first; next
      }
      if (table == "option") {
        n = split($2, words, /[ ,`]+/)
        for (i = 1; i <= n; i++) {
          if (words[i] ~ /^-/) { word = words[i]; sub(/=.*/, "", word); print "option " word }
        }
      } else if (table == "variable") {
        print "variable " first "=" trim($3)
      } else if (table == "exit status") {
        print "status " first
      }
    }
  ' "$readme" | sort
}

help=$("$binary" --help) || Fail "'vondalix --help' failed"
helpFacts=$(HelpFacts <<<"$help")
for kind in option variable status; do
  grep -q "^$kind " <<<"$helpFacts" || Fail "no $kind read from --help"
done

Compare() {
  local name=$1 facts=$2
  if ! difference=$(diff <(echo "$helpFacts") <(echo "$facts")); then
    Fail "--help (<) and $name (>) disagree:"
    echo "$difference"
  fi
}
Compare "the manual page" "$(ManualFacts)"
Compare "the README" "$(ReadmeFacts)"

wide=$(awk 'length > 79 { printf "  %d columns: %s\n", length, $0 }' <<<"$help")
[ -z "$wide" ] || Fail "--help lines wider than 79 columns:"$'\n'"$wide"

if [ "$failed" -ne 0 ]; then
  echo "What --help says:"
  echo "$helpFacts"
  exit 1
fi
echo "--help, the manual page and the README agree:"
echo "$helpFacts" | tr '\n' ';' | sed 's/;$/\n/'
