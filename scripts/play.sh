#!/usr/bin/env bash
# Builds build/vondalix (installing what the build needs) and starts the game.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
EnsurePackages "${kBuildPackages[@]}"
EnsureOwnBuildFolders build
cmake --preset default >/dev/null
cmake --build --preset default --target vondalix
exec build/vondalix "$@"
