#!/usr/bin/env bash
# The manual page is clean roff (groff with every warning on prints nothing) and fits an
# 80-column terminal as man lays it out. Skipped (status 77) where groff or man is missing.
# Usage: manual_page.sh PATH_TO_MANUAL_PAGE
set -euo pipefail
# Columns are characters, not bytes: man writes typographic quotes in a UTF-8 locale.
export LC_ALL=C.UTF-8

page=$1
for tool in groff man; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: no $tool on this machine"
    exit 77
  fi
done

failed=0
warnings=$(groff -man -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "FAIL: groff -man -ww -z warns:"
  echo "$warnings"
  failed=1
fi

rendered=$(MANWIDTH=80 man -l "$page" 2>&1)
widest=0
while IFS= read -r line; do
  if [ "${#line}" -gt 80 ]; then
    echo "FAIL: ${#line} columns: $line"
    failed=1
  fi
  [ "${#line}" -gt "$widest" ] && widest=${#line}
done <<<"$rendered"
[ "$failed" -eq 0 ] && echo "The manual page is clean and at most $widest columns wide."
exit "$failed"
