#!/usr/bin/env bash
# Builds the page and the table server (installing what they need) and starts the server:
# http://127.0.0.1:8080/ by default. Options go to vondalix-server (see its --help).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
EnsurePackages "${kBuildPackages[@]}" "${kServerPackages[@]}" "${kWebPackages[@]}"
EnsureOwnBuildFolders build-web build-server
# Emscripten's compiler is not one for a compiler launcher (ccache).
env -u CMAKE_C_COMPILER_LAUNCHER -u CMAKE_CXX_COMPILER_LAUNCHER cmake --preset web >/dev/null
cmake --build --preset web
cmake --preset server >/dev/null
cmake --build --preset server --target vondalix-server
exec build-server/vondalix-server --site build-web/site "$@"
