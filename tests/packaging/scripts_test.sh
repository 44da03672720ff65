#!/usr/bin/env bash
# The set-up scripts on a machine where they cannot install, or meet what a run as root left:
# - a user without root gets the apt-get command to run as root and status 2, and nothing is
#   built: without sudo; with sudo that needs a password and has no terminal to ask on; with
#   sudo that asks and then refuses (after its own message). The line names every package the
#   script needs, npm included;
# - where sudo works, apt-get's output is kept out of sight unless it fails, and the lists are
#   updated once;
# - build folders holding another user's files are named on one line, with how to clear them,
#   and status 2;
# - where npm ci fails, test.sh says why on one line, runs the tests, and a browser test reports
#   itself skipped with that reason.
# Usage: scripts_test.sh SOURCE_DIR
#
# The scripts run with a PATH of stand-ins: `id` answers a user who owns nothing here,
# `dpkg-query` finds no package installed (or every one), `cmake`, `ctest`, `apt-get`, `sudo`
# and `npm` note that they were called and answer as each case wants.
set -euo pipefail
source=$1

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vondalix-scripts.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failed=0
Fail() {
  echo "FAIL: $*"
  failed=1
}

bin=$scratch/bin
calls=$scratch/calls
mkdir -p "$bin"
for tool in bash dirname basename grep find stat mktemp cat rm mkdir sed awk head paste tr; do
  ln -s "$(command -v "$tool")" "$bin/$tool"
done
stranger=$(($(id -u) + 1))
# Stand-in NAME BODY: a program on the PATH that logs its arguments, then runs BODY.
StandIn() {
  printf '#!/bin/bash\necho "%s $*" >>"%s"\n%s\n' "$1" "$calls" "$2" >"$bin/$1"
  chmod +x "$bin/$1"
}
StandIn id "[ \"\$1\" = -u ] && echo $stranger || /usr/bin/id \"\$@\""
StandIn dpkg-query 'exit 1'
StandIn cmake 'exit 0'
StandIn ctest 'exit 0'
# apt-get as dpkg is: many lines of progress, which a quiet install keeps in its log.
StandIn apt-get 'for i in $(seq 1 40); do echo "Unpacking noise $i"; done
[ "$1" = install ] && [ -n "${APT_FAILS:-}" ] && { echo "E: $APT_FAILS"; exit 100; }
exit 0'
ln -s "$(command -v seq)" "$bin/seq"

# A copy of the scripts, so that the build folders made here are the scratch folder's.
tree=$scratch/src
mkdir -p "$tree/tests/web"
cp -r "$source/scripts" "$tree/scripts"
cp "$source/tests/web/run.sh" "$tree/tests/web/run.sh"

# Run SCRIPT [ENV...]: its output, with its status on the last line, with no terminal.
Run() {
  local script=$1
  shift
  rm -f "$calls"
  (cd "$tree" && env PATH="$bin" "$@" setsid -w bash "scripts/$script" 2>&1 </dev/null
    echo "status $?") || true
}
ln -s "$(command -v setsid)" "$bin/setsid"
ln -s "$(command -v env)" "$bin/env"
# RunOnTerminal SCRIPT: the same in a pseudo-terminal (util-linux's script), CRs dropped.
RunOnTerminal() {
  rm -f "$calls"
  (cd "$tree" && PATH="$bin" "$(command -v script)" -qec "bash scripts/$1; echo status \$?" \
    /dev/null </dev/null 2>&1 | tr -d '\r') || true
}
Called() { if [ -f "$calls" ]; then grep -c "^$1 " "$calls" || true; else echo 0; fi; }

kAsRoot="Missing packages; as root, run: apt-get update && apt-get install --no-install-recommends "
# CheckAsRoot CASE SCRIPT OUTPUT [LINE BEFORE]: the as-root line (after LINE, when given), the
# rerun line, status 2 and nothing built.
CheckAsRoot() {
  local case=$1 script=$2 output=$3 before=${4:-}
  local line
  line=$(grep -m 1 -F "$kAsRoot" <<<"$output" || true)
  [ -n "$line" ] || Fail "$case: $script gives no as-root line: $output"
  if [ -n "$before" ]; then
    grep -B 1 -F "$kAsRoot" <<<"$output" | head -n 1 | grep -qF "$before" ||
      Fail "$case: $script does not say \"$before\" before the as-root line: $output"
  fi
  grep -qx "Then run scripts/$script again." <<<"$output" || Fail "$case: $script: no rerun line"
  [ "$(tail -n 1 <<<"$output")" = "status 2" ] || Fail "$case: $script: $(tail -n 1 <<<"$output")"
  [ "$(Called cmake)" -eq 0 ] || Fail "$case: $script ran cmake"
  [ "$(Called apt-get)" -eq 0 ] || Fail "$case: $script ran apt-get"
  grep -q ' cmake ' <<<"$line" || Fail "$case: $script does not ask for cmake: $line"
  if [ "$script" = test.sh ]; then
    grep -qE ' npm( |$)' <<<"$line" || Fail "$case: test.sh does not ask for npm: $line"
  fi
}

# No sudo at all.
for script in play.sh test.sh package.sh serve.sh; do
  CheckAsRoot "without sudo" "$script" "$(Run "$script")"
done

# sudo that needs a password, with no terminal to ask on: said at once, before the line.
StandIn sudo '[ "$1" = -n ] && { echo "sudo: a password is required" >&2; exit 1; }
echo "sudo asked for a password"; exit 1'
for script in play.sh test.sh package.sh; do
  output=$(Run "$script")
  CheckAsRoot "sudo without a terminal" "$script" "$output" "no terminal"
  grep -q "asked for a password" <<<"$output" && Fail "$script asked sudo for a password"
done

# sudo that asks on the terminal and refuses: its own message, then ours, then the line.
StandIn sudo '[ "$1" = -n ] && exit 1
[ "$1" = -v ] && { echo "stranger is not in the sudoers file." >&2; exit 1; }
echo "sudo ran $*"; exit 0'
for script in play.sh test.sh; do
  output=$(RunOnTerminal "$script")
  CheckAsRoot "sudo that refuses" "$script" "$output" "sudo refused"
  grep -B 2 -F "$kAsRoot" <<<"$output" | head -n 1 | grep -qF "not in the sudoers file" ||
    Fail "sudo that refuses: $script does not show sudo's own message first: $output"
done

# sudo that works: apt-get's progress stays in its log, the lists are updated once.
StandIn sudo '[ "$1" = -n ] && shift && [ "$1" = true ] && exit 0; exec "$@"'
output=$(Run test.sh)
grep -q "Unpacking noise" <<<"$output" && Fail "a working install shows apt-get's output: $output"
[ "$(Called "apt-get update")" -eq 1 ] || Fail "apt-get update ran $(Called "apt-get update") times"
grep -q '^apt-get install .* npm' "$calls" || Fail "test.sh installs no npm: $(cat "$calls")"
# A failed install shows the log and stops with apt-get's status.
output=$(Run play.sh APT_FAILS="Unable to locate package libvterm-dev")
grep -q "Unpacking noise 40" <<<"$output" || Fail "a failed install hides its log: $output"
grep -q "E: Unable to locate package libvterm-dev" <<<"$output" ||
  Fail "a failed install hides apt-get's error: $output"
[ "$(tail -n 1 <<<"$output")" = "status 100" ] || Fail "a failed install: $(tail -n 1 <<<"$output")"
[ "$(Called cmake)" -eq 0 ] || Fail "a failed install went on to cmake"
rm "$bin/sudo"

# Build folders of another user: with every package there, the scripts stop before CMake, and
# test.sh names all of its folders a run as root left (build-deb/ too) on one line.
StandIn dpkg-query 'echo "install ok installed"'
StandIn npm 'exit 0'
mkdir -p "$tree/build/CMakeFiles" "$tree/build-deb" "$tree/build-web" \
  "$tree/tests/web/node_modules/playwright-core"
touch "$tree/build/CMakeCache.txt" "$tree/build-deb/CMakeCache.txt"
owner=$(stat -c %U "$tree/build")
while IFS='|' read -r script expected; do
  output=$(Run "$script")
  [ "$output" = "$expected"$'\nstatus 2' ] || Fail "$script with foreign folders says: $output"
  [ "$(Called cmake)" -eq 0 ] || Fail "$script with foreign folders ran cmake"
done <<EOT
play.sh|build/ holds files of $owner (a run as root?); clear it with: sudo rm -rf build
package.sh|build-deb/ holds files of $owner (a run as root?); clear it with: sudo rm -rf build-deb
test.sh|build/, build-web/, tests/web/node_modules/ and build-deb/ hold files of $owner (a run as root?); clear them with: sudo rm -rf build build-web tests/web/node_modules build-deb
EOT
# build-deb/ alone does not stop test.sh, which does not use it.
rm -rf "$tree/build" "$tree/build-web" "$tree/tests/web/node_modules"
output=$(Run test.sh)
grep -q "build-deb" <<<"$output" && Fail "test.sh stops on build-deb/ alone: $output"
[ "$(Called ctest)" -ge 1 ] || Fail "test.sh with a foreign build-deb/ alone ran no tests: $output"
rm -rf "$tree/build-deb"

# npm ci that cannot reach the registry: one line why, every other test run, and a browser test
# skipped with that reason. (The web preset's site is there, as cmake would have built it.)
StandIn npm 'echo "npm error code ENOTFOUND"
echo "npm error syscall getaddrinfo"
echo "npm error network request to the registry failed, reason: getaddrinfo ENOTFOUND registry"
exit 1'
rm -rf "$tree/build-web"
output=$(Run test.sh)
npmLines=$(grep -c "npm" <<<"$output" || true)
grep -qx "npm ci could not install playwright-core (ENOTFOUND: getaddrinfo ENOTFOUND registry): the browser tests need the npm registry; they will report themselves skipped (npm's log: build-web/npm-ci.log)" <<<"$output" ||
  Fail "npm ci failing is not said in one line: $output"
[ "$(Called ctest)" -ge 1 ] || Fail "test.sh ran no tests after npm ci failed: $output"
[ "$(tail -n 1 <<<"$output")" = "status 0" ] || Fail "npm ci failing: $(tail -n 1 <<<"$output")"
[ "$npmLines" -eq 2 ] || Fail "npm ci failing takes more than its line and the summary: $output"
mkdir -p "$tree/build-web/site"
touch "$tree/build-web/site/vondalix.wasm"
status=0
skipped=$(cd "$tree" && bash tests/web/run.sh title_test.js) || status=$?
[ "$status" -eq 77 ] || Fail "a browser test without playwright-core exits $status, not 77"
[ "$skipped" = "skipped: npm ci could not install playwright-core (ENOTFOUND: getaddrinfo ENOTFOUND registry): the browser tests need the npm registry" ] ||
  Fail "a browser test skips with: $skipped"

[ "$failed" -eq 0 ] && echo "ok   the scripts stop clearly where they cannot install or meet another user's folders"
exit "$failed"
