# Installs the Debian packages a set-up step needs, when any is missing, and checks that its
# build folders can be used.
# Usage: source scripts/deps.sh; EnsurePackages pkg...; EnsureOwnBuildFolders folder...

# Set once `apt-get update` has run: a script updates the lists at most once.
aptUpdated=0

# AsRootLine PACKAGE...: what to run as root, and the rerun line; then the script stops with 2.
AsRootLine() {
  echo "Missing packages; as root, run: apt-get update && apt-get install" \
    "--no-install-recommends $*"
  echo "Then run scripts/$(basename "$0") again."
  exit 2
}

# QuietApt COMMAND...: runs apt-get (through sudo when needed) with its output in a log, which
# is shown only when it fails; the script then stops with apt-get's status.
QuietApt() {
  local log status=0
  log=$(mktemp "${TMPDIR:-/tmp}/vondalix-apt.XXXXXX")
  DEBIAN_FRONTEND=noninteractive "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$log"
    echo "($* failed with status $status; its log: $log)"
    exit "$status"
  fi
  rm -f "$log"
}

# Sudo: sets `sudo` to the command that makes root, or stops with the as-root line (status 2)
# when there is none that works: no sudo, sudo that needs a password and has no terminal to ask
# it on, or sudo that refused (a user not in sudoers, three wrong passwords).
ChooseSudo() {
  sudo=()
  [ "$(id -u)" -eq 0 ] && return 0
  if ! command -v sudo >/dev/null; then
    AsRootLine "$@"
  fi
  if ! sudo -n true 2>/dev/null; then
    if ! (: </dev/tty) 2>/dev/null; then
      echo "sudo needs a password here, and there is no terminal to ask for it on."
      AsRootLine "$@"
    fi
    if ! sudo -v; then
      echo "sudo refused to install the packages."
      AsRootLine "$@"
    fi
  fi
  sudo=(sudo)
}

EnsurePackages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo
  ChooseSudo "${missing[@]}"
  echo "Installing: ${missing[*]}"
  if [ "$aptUpdated" -eq 0 ]; then
    QuietApt "${sudo[@]}" apt-get update -qq
    aptUpdated=1
  fi
  QuietApt "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# EnsureOwnBuildFolders FOLDER... [-- ALSO...]: stops, with status 2 and one line saying how to
# clear them, when any FOLDER holds a file of another user (a run as root leaves such folders
# behind): CMake or npm would fail inside them, unclearly, one after the other. Each ALSO that
# holds such files is named on the same line but does not stop the script alone.
EnsureOwnBuildFolders() {
  [ "$(id -u)" -eq 0 ] && return 0
  local foreign=() owner="" folder also=0 needed=0 file
  for folder in "$@"; do
    if [ "$folder" = -- ]; then
      also=1
      continue
    fi
    [ -e "$folder" ] || continue
    file=$(find "$folder" ! -user "$(id -u)" -print -quit 2>/dev/null || true)
    [ -n "$file" ] || continue
    foreign+=("$folder")
    [ -n "$owner" ] || owner=$(stat -c %U "$file")
    [ "$also" -eq 1 ] || needed=1
  done
  [ "$needed" -eq 1 ] || return 0
  # "a/, b/ and c/"
  local named
  named=$(printf '%s/, ' "${foreign[@]}")
  named=${named%, }
  if [ ${#foreign[@]} -eq 1 ]; then
    echo "$named holds files of $owner (a run as root?); clear it with: sudo rm -rf ${foreign[*]}"
  else
    named="${named%, *} and ${named##*, }"
    echo "$named hold files of $owner (a run as root?); clear them with:" \
      "sudo rm -rf ${foreign[*]}"
  fi
  exit 2
}

# What building the game needs.
kBuildPackages=(cmake g++ ninja-build pkg-config libncurses-dev libasound2-dev)
# What the tests need besides.
kTestPackages=(googletest libgtest-dev libgmock-dev libvterm-dev faketime libfaketime)
# What the documents' tests need: groff and man for the manual page.
kTestPackages+=(groff-base man-db)
# What the Debian package needs besides the build: dpkg-shlibdeps (dpkg-dev, which needs file).
kPackagePackages=(dpkg-dev file)
# What the browser build needs (Emscripten, whose optimizer runs under node), and its tests
# besides: Debian's chromium, binaryen's wasm-dis (the test of the program's waits), and npm for
# playwright-core and the site's terser (kNpmPackages).
kWebPackages=(emscripten nodejs node-acorn)
kWebTestPackages=("${kWebPackages[@]}" chromium binaryen)
# npm comes with some builds of node; Debian's own is a package of its own, needed only where
# npm is missing (passed with the other packages, so that one line names them all).
kNpmPackages=()
command -v npm >/dev/null || kNpmPackages=(npm)
# What the table server (vondalix-server, the server preset) needs besides the build: Boost's
# headers (Asio, Beast, JSON) and Boost.Context (the tables' fibers), libssh for its terminal
# lobby, and for its database, accounts and limits (the server-db preset): SQLite, libpq and
# libsodium.
kServerPackages=(libboost1.81-dev libboost-context1.81-dev libssh-dev libsqlite3-dev libpq-dev
  libsodium-dev)
# What the server's tests need besides: the OpenSSH client, which they run against the lobby;
# PostgreSQL's own programs, for the server they start from initdb; systemd-analyze, which
# rates the service unit's hardening; nginx, openssl and Python's websockets, for the reverse
# proxy's test.
kServerTestPackages=(openssh-client postgresql systemd nginx openssl python3-websockets)
# What the fuzz targets need: Clang with the libFuzzer runtime.
kFuzzPackages=(clang libclang-rt-14-dev)
# What only CI uses: the formatter (clang-format 14 on Debian 12); lintian for the .deb; Clang
# (the fuzz targets, the thread-checked build) and clang-tidy; ccache, which keeps compiled
# objects between runs.
kCiPackages=(clang-format "${kPackagePackages[@]}" lintian "${kFuzzPackages[@]}" clang-tidy
             ccache)
