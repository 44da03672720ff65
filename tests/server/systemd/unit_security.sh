#!/usr/bin/env bash
# The server's systemd unit: systemd-analyze rates its exposure at most 2.0 (20 on its scale
# of 100), and finds nothing wrong in it but the program, which is not installed here.
# Skipped (77) without systemd-analyze.
# Usage: unit_security.sh UNIT
set -euo pipefail
unit=$1
if ! command -v systemd-analyze >/dev/null; then
  echo "skipped: no systemd-analyze"
  exit 77
fi
if ! report=$(systemd-analyze security --offline=yes --threshold=20 "$unit" 2>&1); then
  echo "$report" | tail -n 20
  echo "FAIL: exposure above 2.0"
  exit 1
fi
echo "$report" | tail -n 1
problems=$(systemd-analyze verify "$unit" 2>&1 | grep -v 'is not executable: No such file or directory' || true)
if [ -n "$problems" ]; then
  echo "$problems"
  echo "FAIL: systemd-analyze verify"
  exit 1
fi
