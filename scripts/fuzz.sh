#!/usr/bin/env bash
# Builds the fuzz targets (the `fuzz` preset, Clang) and runs them.
#
#   scripts/fuzz.sh [TARGET...]              replay each target's corpus, then fuzz from a fixed
#                                            seed for a fixed number of runs (what CI does)
#   scripts/fuzz.sh --long SECONDS [TARGET...]  fuzz each target for SECONDS with two processes
#                                            into a scratch corpus, then merge what is new into
#                                            the repository's corpus
#
# TARGET is a name such as key_decoder (tests/fuzz/key_decoder_fuzz.cc); without one, all.
# A finding fails the run and prints the input that reproduces it, in hex; the input itself is
# kept in build-fuzz/artifacts/TARGET/ (never at the top of the sources, where libFuzzer would
# write it by default).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
EnsurePackages "${kBuildPackages[@]}" "${kFuzzPackages[@]}" "${kServerPackages[@]}"
EnsureOwnBuildFolders build-fuzz

long=0
if [ "${1:-}" = "--long" ]; then
  long=${2:?--long needs a number of seconds}
  shift 2
fi

# Runs per target in CI: together about two minutes on two cores.
declare -A kRuns=([key_decoder]=600000 [line_input]=400000 [saved_game]=500000
                  [saved_game_rounds]=25000
                  [hall_of_fame]=800000 [shared_folder]=20000 [server_text]=400000
                  [server_wire]=300000)
kSeed=20261222

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in tests/fuzz/*_fuzz.cc; do
    name=$(basename "$source" _fuzz.cc)
    targets+=("$name")
  done
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vondalix-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT

# PrintFinding LOG FILE...: what broke, and each reproducer as hex.
PrintFinding() {
  local log=$1
  shift
  grep -E 'invariant broken|ERROR: |runtime error|SUMMARY' "$log" | head -n 20 || tail -n 20 "$log"
  local input
  for input in "$@"; do
    [ -f "$input" ] || continue
    echo "-- reproducer ($(stat -c %s "$input") bytes), hex:"
    od -An -v -tx1 "$input"
  done
}

# Fuzz NAME: replays the corpus, then fuzzes; returns non-zero on a finding.
Fuzz() {
  local name=$1 binary=build-fuzz/${1}_fuzz corpus=tests/fuzz/corpus/$1
  local dir=$work/$name artifacts=build-fuzz/artifacts/$1
  rm -rf "$artifacts"
  mkdir -p "$dir/new" "$artifacts" "$corpus"
  local seeds=("$corpus"/*)
  if [ -e "${seeds[0]}" ] &&
    ! "$binary" -artifact_prefix="$artifacts/" "${seeds[@]}" >"$dir/replay.log" 2>&1; then
    echo "== $name: a corpus input fails"
    PrintFinding "$dir/replay.log" \
      "$(grep -o "Running: .*" "$dir/replay.log" | tail -n 1 | cut -d' ' -f2-)"
    return 1
  fi
  local options=(-max_len=4096 -timeout=10 -artifact_prefix="$artifacts/")
  if [ "$long" -gt 0 ]; then
    local scratch=${TMPDIR:-/tmp}/vondalix-fuzz-long/$name
    mkdir -p "$scratch"
    "$binary" "${options[@]}" -fork=2 -ignore_crashes=1 -max_total_time="$long" \
      "$scratch" "$corpus" >"$dir/fuzz.log" 2>&1 || true
    # Edges only, not hit counts, so that the corpus gains only inputs that reach new code.
    "$binary" -merge=1 -use_counters=0 -artifact_prefix="$artifacts/" "$corpus" "$scratch" \
      >"$dir/merge.log" 2>&1
    echo "== $name: $(ls "$corpus" | wc -l) inputs in the corpus; scratch corpus in $scratch"
  else
    local start=$SECONDS
    if ! "$binary" "${options[@]}" -seed="$kSeed" -runs="${kRuns[$name]:-100000}" \
      "$dir/new" "$corpus" >"$dir/fuzz.log" 2>&1; then
      echo "== $name: finding"
      PrintFinding "$dir/fuzz.log" "$artifacts"/*
      return 1
    fi
    echo "== $name: $(grep -o 'Done [0-9]* runs' "$dir/fuzz.log") in $((SECONDS - start)) s"
  fi
  local findings=("$artifacts"/*)
  if [ -e "${findings[0]}" ]; then
    echo "== $name: findings"
    PrintFinding "$dir/fuzz.log" "${findings[@]}"
    return 1
  fi
}

# Two targets at a time, one per core.
status=0
running=0
for name in "${targets[@]}"; do
  Fuzz "$name" &
  running=$((running + 1))
  if [ "$running" -eq 2 ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
for ((; running > 0; running--)); do wait -n || status=1; done
exit "$status"
