#!/usr/bin/env bash
# Builds everything (installing what the build and the tests need) and runs every test.
# VONDALIX_PRESET=ci builds with warnings as errors. The browser tests need playwright-core from
# the npm registry: where `npm ci` cannot install it, the script says why in one line, runs
# every other test, and the browser tests report themselves skipped with that reason.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
EnsureOwnBuildFolders build build-web build-server tests/web/node_modules src/web/site/node_modules -- build-deb
EnsurePackages "${kBuildPackages[@]}" "${kTestPackages[@]}" "${kWebTestPackages[@]}" \
  "${kNpmPackages[@]}" "${kServerPackages[@]}" "${kServerTestPackages[@]}"
preset="${VONDALIX_PRESET:-default}"
# The browser build and playwright-core, for the tests labelled web. The site's scripts are
# minified by the terser of src/web/site; where npm cannot install it, the build says so and
# leaves them as they are (npm's log: build-web/site-npm-ci.log). Emscripten's compiler is not
# one for a compiler launcher (ccache, which CI sets).
mkdir -p build-web
(cd src/web/site && npm ci --no-audit --no-fund --fetch-retries=1 --fetch-timeout=30000) \
  >build-web/site-npm-ci.log 2>&1 || true
env -u CMAKE_C_COMPILER_LAUNCHER -u CMAKE_CXX_COMPILER_LAUNCHER cmake --preset web
cmake --build --preset web
npmFailed=build-web/npm-ci-failed
npmLog=build-web/npm-ci.log
mkdir -p build-web
rm -f "$npmFailed"
if ! (cd tests/web && npm ci --no-audit --no-fund --fetch-retries=1 --fetch-timeout=30000) \
  >"$npmLog" 2>&1; then
  # npm's own reason on one line: its error code, and the reason of the failed request (or
  # its first message).
  reason=$(sed -E 's/^npm (ERR!|error) ?//' "$npmLog" | awk '
    /^code [A-Za-z0-9_]+$/ && code == "" { code = $2; next }
    /reason: / && text == "" { sub(/.*reason: /, ""); text = $0; next }
    /^[A-Za-z0-9]/ && !/^(syscall|errno|code|A complete log|If you are behind) / && first == "" {
      first = $0
    }
    END {
      if (text == "") text = first
      printf "%s%s%s", code, (code != "" && text != "") ? ": " : "", text
    }')
  echo "npm ci could not install playwright-core (${reason:-see $npmLog}): the browser tests" \
    "need the npm registry" >"$npmFailed"
  echo "$(cat "$npmFailed"); they will report themselves skipped (npm's log: $npmLog)"
fi
cmake --preset "$preset"
cmake --build --preset "$preset"
status=0
ctest --preset "$preset" || status=$?
# The table server: its own preset, its tests and its page in chromium.
cmake --preset server
cmake --build --preset server
ctest --preset server || status=$?
if [ -f "$npmFailed" ]; then
  echo "The browser tests were skipped: $(cat "$npmFailed")"
fi
exit "$status"
