#!/usr/bin/env bash
# Builds the browser build's site (installing Emscripten and node when missing) and serves it
# on http://localhost:8080, or on the port given: scripts/web.sh [PORT].
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
EnsurePackages cmake ninja-build "${kWebPackages[@]}" "${kNpmPackages[@]}"
EnsureOwnBuildFolders build-web src/web/site/node_modules
# The site's minifier (the scripts are left as they are where npm cannot install it).
(cd src/web/site && npm ci --no-audit --no-fund) ||
  echo "npm ci could not install terser in src/web/site: the site's scripts are not minified"
cmake --preset web >/dev/null
cmake --build --preset web
exec node scripts/serve_site.js build-web/site "${1:-8080}"
