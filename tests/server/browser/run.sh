#!/usr/bin/env bash
# Runs one browser test of the table server: run.sh FILE, with the server's program in
# VONDALIX_SERVER_PROGRAM. Exit 77 (skipped) without the site or playwright-core, saying why,
# as the page's own browser tests do (tests/web/run.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
site="${VONDALIX_SITE:-$here/../../../build-web/site}"
if [ ! -f "$site/table.js" ]; then
  echo "no site in $site: build the web preset (scripts/test.sh does)"
  exit 77
fi
if [ ! -d "$here/../../web/node_modules/playwright-core" ]; then
  npmFailed="$here/../../../build-web/npm-ci-failed"
  if [ -f "$npmFailed" ]; then
    echo "skipped: $(cat "$npmFailed")"
  else
    echo "playwright-core is missing: run npm ci in tests/web (scripts/test.sh does)"
  fi
  exit 77
fi
cd "$here"
exec node --test "$1"
