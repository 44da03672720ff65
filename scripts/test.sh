#!/usr/bin/env bash
# Builds everything (installing what the build and the tests need) and runs every test.
# VONDALIX_PRESET=ci builds with warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
EnsurePackages "${kBuildPackages[@]}" "${kTestPackages[@]}" "${kWebTestPackages[@]}"
EnsureNpm
EnsureOwnBuildFolder build
EnsureOwnBuildFolder build-web
preset="${VONDALIX_PRESET:-default}"
# The browser build (its site made with the terser of src/web/site) and playwright-core, for
# the tests labelled web.
(cd src/web/site && npm ci --no-audit --no-fund)
cmake --preset web
cmake --build --preset web
(cd tests/web && npm ci --no-audit --no-fund)
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset"
