# Installs the Debian packages a set-up step needs, when any is missing.
# Usage: source scripts/deps.sh; EnsurePackages pkg...

EnsurePackages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
}

# What building the game needs.
kBuildPackages=(cmake g++ ninja-build pkg-config libncurses-dev libasound2-dev)
# What the tests need besides.
kTestPackages=(googletest libgtest-dev libgmock-dev libvterm-dev faketime libfaketime)
# What the browser build needs (Emscripten, whose optimizer runs under node), and its tests
# besides: Debian's chromium, and npm for playwright-core (EnsureNpm).
kWebPackages=(emscripten nodejs node-acorn)
kWebTestPackages=("${kWebPackages[@]}" chromium)
# npm comes with some builds of node; Debian's own is a package of its own.
EnsureNpm() {
  command -v npm >/dev/null || EnsurePackages npm
}
# What the fuzz targets need: Clang with the libFuzzer runtime.
kFuzzPackages=(clang libclang-rt-14-dev)
# What only CI uses: the formatter (clang-format 14 on Debian 12); for the .deb check
# dpkg-shlibdeps (dpkg-dev, which needs file), and groff and man for the manual page; Clang (the
# fuzz targets, the thread-checked build) and clang-tidy.
kCiPackages=(clang-format dpkg-dev file groff-base man-db "${kFuzzPackages[@]}" clang-tidy)
