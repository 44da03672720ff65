#!/usr/bin/env bash
# Runs one browser test file: tests/web/run.sh FILE. Exit 77 (skipped) without the site or
# playwright-core, saying why.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
site="${VONDALIX_SITE:-$here/../../build-web/site}"
if [ ! -f "$site/vondalix.wasm" ]; then
  echo "no site in $site: build the web preset (scripts/test.sh does)"
  exit 77
fi
if [ ! -d "$here/node_modules/playwright-core" ]; then
  # scripts/test.sh leaves the reason when npm ci failed, e.g. without the npm registry.
  npmFailed="$here/../../build-web/npm-ci-failed"
  if [ -f "$npmFailed" ]; then
    echo "skipped: $(cat "$npmFailed")"
  else
    echo "playwright-core is missing: run npm ci in tests/web (scripts/test.sh does)"
  fi
  exit 77
fi
cd "$here"
exec node --test "$1"
