#!/usr/bin/env bash
# Builds everything (installing what the build and the tests need) and runs every test.
# VONDALIX_PRESET=ci builds with warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
EnsurePackages "${kBuildPackages[@]}" "${kTestPackages[@]}" "${kWebTestPackages[@]}" \
  "${kServerPackages[@]}" "${kServerTestPackages[@]}"
EnsureNpm
EnsureOwnBuildFolder build
EnsureOwnBuildFolder build-web
preset="${VONDALIX_PRESET:-default}"
# The browser build and playwright-core, for the tests labelled web.
cmake --preset web
cmake --build --preset web
(cd tests/web && npm ci --no-audit --no-fund)
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset"
# The table server: its own preset, its tests (its database's, accounts', limits' and
# recordings' among them) and its page in chromium.
EnsureOwnBuildFolder build-server
cmake --preset server
cmake --build --preset server
ctest --preset server
