#!/usr/bin/env bash
# Runs one browser test of the table server: run.sh FILE, with the server's program in
# VONDALIX_SERVER_PROGRAM. The page's own runner checks the site and playwright-core, and skips
# (exit 77) saying why without them.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exec "$here/../../web/run.sh" "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
