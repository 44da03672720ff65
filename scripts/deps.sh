# Installs the Debian packages a set-up step needs, when any is missing, and checks that a build
# folder can be used.
# Usage: source scripts/deps.sh; EnsurePackages pkg...; EnsureOwnBuildFolder folder

EnsurePackages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      # Nothing is built: the user installs the packages as root, then runs the script again.
      echo "Missing packages; as root, run: apt-get update && apt-get install" \
        "--no-install-recommends ${missing[*]}"
      echo "Then run $0 again."
      exit 2
    fi
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
}

# Stops, with status 2 and one line saying how to clear it, when `folder` holds a file of another
# user (a run as root leaves such a build/ behind): CMake would fail inside it, unclearly.
EnsureOwnBuildFolder() {
  local folder=$1
  [ -e "$folder" ] || return 0
  [ "$(id -u)" -eq 0 ] && return 0
  local foreign
  foreign=$(find "$folder" ! -user "$(id -u)" -print -quit 2>/dev/null || true)
  [ -z "$foreign" ] && return 0
  echo "$folder/ holds files of $(stat -c %U "$foreign") (a run as root?); clear it with:" \
    "sudo rm -rf $folder"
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
# besides: Debian's chromium, and npm for playwright-core (EnsureNpm).
kWebPackages=(emscripten nodejs node-acorn)
kWebTestPackages=("${kWebPackages[@]}" chromium)
# npm comes with some builds of node; Debian's own is a package of its own.
EnsureNpm() {
  command -v npm >/dev/null || EnsurePackages npm
}
# What the table server (vondalix-server, the server preset) needs besides the build: Boost's
# headers (Asio, Beast, JSON); for its database, accounts and limits (the server-db preset):
# SQLite, libpq and libsodium.
kServerPackages=(libboost1.81-dev libsqlite3-dev libpq-dev libsodium-dev)
# What the server's tests need besides: PostgreSQL's own programs, for the server they start
# from initdb; systemd-analyze, which rates the service unit's hardening; nginx, openssl and
# Python's websockets, for the reverse proxy's test.
kServerTestPackages=(postgresql systemd nginx openssl python3-websockets)
# What the fuzz targets need: Clang with the libFuzzer runtime.
kFuzzPackages=(clang libclang-rt-14-dev)
# What only CI uses: the formatter (clang-format 14 on Debian 12); lintian for the .deb; Clang
# (the fuzz targets, the thread-checked build) and clang-tidy.
kCiPackages=(clang-format "${kPackagePackages[@]}" lintian "${kFuzzPackages[@]}" clang-tidy)
