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
kTestPackages=(googletest libgtest-dev libgmock-dev libvterm-dev faketime libfaketime clang-format)
# What CI needs besides: Clang (the thread-checked build, libFuzzer's runtime) and clang-tidy.
kCiPackages=(clang clang-tidy libclang-rt-14-dev)
