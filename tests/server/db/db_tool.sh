#!/usr/bin/env bash
# vondalix-db on an SQLite file in a scratch folder: the schema, an empty Hall of Fame
# exported as the game's empty file, a spool of one result entered and then exported as its
# 13-byte record, a copy into a second file, and the usage errors.
# Usage: db_tool.sh VONDALIX_DB
set -euo pipefail
tool=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
Fail() { echo "FAIL: $*"; failed=1; }

data=$scratch/data
mkdir -p "$data" "$scratch/out" "$scratch/out2"
[ "$("$tool" --data "$data" migrate)" = "The schema is at version 6." ] || Fail "migrate"
[ -f "$data/vondalix.sqlite3" ] || Fail "no database file in the data folder"
"$tool" --data "$data" export-fame "$scratch/out" || Fail "export-fame"
[ -f "$scratch/out/kwfame.rdb" ] && [ ! -s "$scratch/out/kwfame.rdb" ] || Fail "not an empty file"

# One result waiting: Ann won a 3-seat game in round 5 (recorded as 6). Fields in hex.
printf 'R1 6b31 1 74 416e6e 6 3 0\n' >"$data/results.spool"
[ "$("$tool" --data "$data" enter-spool)" = "0 results wait in the spool." ] || Fail "enter-spool"
[ ! -e "$data/results.spool" ] || Fail "the spool is still there"
"$tool" --data "$data" export-fame "$scratch/out"
[ "$(od -An -tx1 "$scratch/out/kwfame.rdb" | tr -s ' \n' ' ')" = \
  " 06 00 03 00 41 6e 6e 20 20 20 20 20 20 " ] || Fail "record: $(od -An -tx1 "$scratch/out/kwfame.rdb")"

"$tool" --data "$data" copy-to "$scratch/copy.sqlite3" >/dev/null || Fail "copy-to"
"$tool" --data "$data" --database "$scratch/copy.sqlite3" export-fame "$scratch/out2"
cmp -s "$scratch/out/kwfame.rdb" "$scratch/out2/kwfame.rdb" || Fail "the copy's Hall of Fame differs"
if "$tool" --data "$data" copy-to "$scratch/copy.sqlite3" 2>"$scratch/err"; then
  Fail "a second copy was not refused"
fi
grep -q "nothing copied: the target database already holds" "$scratch/err" || Fail "$(cat "$scratch/err")"

for usage in "" "frobnicate" "export-fame" "migrate extra"; do
  status=0
  # shellcheck disable=SC2086
  "$tool" --data "$data" $usage >/dev/null 2>&1 || status=$?
  [ "$status" -eq 64 ] || Fail "'$usage' gave status $status"
done
[ "$failed" -eq 0 ] && echo "ok   vondalix-db migrates, exports, enters the spool and copies"
exit "$failed"
