#!/usr/bin/env bash
# Builds everything (installing what the build and the tests need) and runs every test.
# VONDALIX_PRESET=ci builds with warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
EnsurePackages "${kBuildPackages[@]}" "${kTestPackages[@]}"
EnsureOwnBuildFolder build
preset="${VONDALIX_PRESET:-default}"
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset"
