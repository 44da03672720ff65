#!/usr/bin/env bash
# Runs one browser test of the table server: run.sh FILE, with the server's program in
# VONDALIX_SERVER_PROGRAM. The site (the web preset) and playwright-core (npm ci in tests/web)
# must be there: scripts/test.sh makes both.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
site="${VONDALIX_SITE:-$here/../../../build-web/site}"
[ -f "$site/table.js" ] || { echo "no site in $site: build the web preset"; exit 1; }
[ -d "$here/../../web/node_modules/playwright-core" ] || { echo "run npm ci in tests/web"; exit 1; }
cd "$here"
exec node --test "$1"
