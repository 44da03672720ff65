#!/usr/bin/env bash
# Renders docs/board.svg, the README's picture of the board, from a real run of the game in a
# pseudo-terminal (installing what the tests need first). The run is deterministic: the same
# sources give the same file. --check renders into a scratch file and compares instead.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
EnsurePackages "${kBuildPackages[@]}" "${kTestPackages[@]}"
EnsureOwnBuildFolders build
cmake --preset default >/dev/null
cmake --build --preset default --target vondalix_screenshot
if [ "${1:-}" = "--check" ]; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  build/vondalix_screenshot "$scratch/board.svg" >/dev/null
  cmp "$scratch/board.svg" docs/board.svg && echo "docs/board.svg is up to date"
else
  build/vondalix_screenshot docs/board.svg
fi
