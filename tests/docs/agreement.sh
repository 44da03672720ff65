#!/usr/bin/env bash
# The three places that describe the command line agree: `vondalix --help`, the manual page
# (as the build made it for this program) and the README's "Command line" section name the
# same options, the same environment variables with the same defaults (the files' directory's
# being the one this program was built with, which the README gives among its two), and the
# same exit statuses. All three say what screen the game needs in the same sentence. No --help
# line is wider than 79 columns, but the one naming the files' directory.
# Usage: agreement.sh PATH_TO_VONDALIX SOURCE_DIR PATH_TO_BUILT_MANUAL_PAGE
set -euo pipefail

binary=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source=$2
manual=$3
readme=$source/README.md
# The one sentence, with "x" for the multiplication sign.
kScreenSentence="The game draws an 80x25 screen; a terminal of 80x24 is enough, because row 25 \
is written only when names typed at setup run past the end of their line."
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
        # One sentence a line, and a default may hold dots: up to the end of the line.
        if (match(text, /The default is [^\n]*\.\n/)) {
          print "variable " name "=" substr(text, RSTART + 15, RLENGTH - 17)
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
                 text = text " " line "\n" }
    END { flush() }
  ' "$manual" | sort
}

# The README: the tables of its "## Command line" section, told apart by their header rows
# ("| option |", "| variable |", "| exit status |").
ReadmeFacts() {
  awk -F '|' -v dirDefault="$1" '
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
        value = trim($3)
        # VONDALIX_DIR has two defaults, "A or B", and --help names one of them.
        if (first == "VONDALIX_DIR") {
          gsub(/`/, "", value)
          n = split(value, choices, / or /)
          for (i = 1; i <= n; i++) if (choices[i] == dirDefault) value = dirDefault
        }
        print "variable " first "=" value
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
dirDefault=$(sed -n 's/^variable VONDALIX_DIR=//p' <<<"$helpFacts")
Compare "the manual page" "$(ManualFacts)"
Compare "the README" "$(ReadmeFacts "$dirDefault")"

# The screen sentence: each document as one line of words, the roff and Markdown marks for the
# multiplication sign read as "x".
Flat() { sed -e 's/\\(mu/x/g' -e 's/×/x/g' | tr -s ' \n' '  '; }
for document in "--help" "the manual page" "the README"; do
  case "$document" in
    --help) text=$help ;;
    "the manual page") text=$(grep -v '^\.' "$manual") ;;
    "the README") text=$(<"$readme") ;;
  esac
  count=$({ Flat <<<"$text" | grep -oF "$kScreenSentence" || true; } | wc -l)
  [ "$count" -eq 1 ] || Fail "$document says \"$kScreenSentence\" $count times, not once"
done

# The end test in the same words in the README and the manual page.
kEndTest="The game ends when at most one seat is left in play"
for document in "the manual page" "the README"; do
  case "$document" in
    "the manual page") text=$(grep -v '^\.' "$manual") ;;
    "the README") text=$(<"$readme") ;;
  esac
  Flat <<<"$text" | grep -qF "$kEndTest" || Fail "$document does not say \"$kEndTest\""
done

# --help ends with where the rules are.
[ "$(tail -n 1 <<<"$help")" = "The rules of the game: man 6 vondalix, once installed (or the README)." ] ||
  Fail "--help does not end with where the rules are: $(tail -n 1 <<<"$help")"

# --help names the directory in use, absolute, whatever the default: started in a scratch
# directory, with a HOME of its own.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vondalix-agreement.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
scratch=$(cd "$scratch" && pwd -P)
FolderInHelp() {
  (cd "$scratch" && env -u XDG_DATA_HOME -u VONDALIX_DIR HOME="$scratch/home" "$@" "$binary" \
    --help) | awk 'previous ~ /here:$/ { print; exit } { previous = $0 }'
}
case "$dirDefault" in
  "the current directory") expected=$scratch ;;
  *) expected=$scratch/home/.local/share/vondalix ;;
esac
for run in "|$expected" "VONDALIX_DIR=rel|$scratch/rel" "VONDALIX_DIR=/abs|/abs"; do
  setting=${run%%|*} want="  ${run#*|}"
  got=$(FolderInHelp ${setting:+"$setting"})
  [ "$got" = "$want" ] || Fail "--help with ${setting:-no VONDALIX_DIR} names '$got', not '$want'"
done
[ -e "$scratch/home" ] && Fail "--help created the files' directory"

# --help names the directory in use on the line after "here:", and only that line may be wide.
folderLine=$(awk 'previous ~ /here:$/ { print; exit } { previous = $0 }' <<<"$help")
[ -n "$folderLine" ] || Fail "--help names no files' directory after \"here:\""
wide=$(awk -v folder="$folderLine" 'length > 79 && $0 != folder {
  printf "  %d columns: %s\n", length, $0 }' <<<"$help")
[ -z "$wide" ] || Fail "--help lines wider than 79 columns:"$'\n'"$wide"

if [ "$failed" -ne 0 ]; then
  echo "What --help says:"
  echo "$helpFacts"
  exit 1
fi
echo "--help, the manual page and the README agree:"
echo "$helpFacts" | tr '\n' ';' | sed 's/;$/\n/'
