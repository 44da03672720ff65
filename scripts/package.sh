#!/usr/bin/env bash
# Builds the Debian package, build-deb/vondalix_<version>_<arch>.deb (installing what that
# needs): the game with Debian's hardening flags, keeping its files in
# ${XDG_DATA_HOME:-$HOME/.local/share}/vondalix, and the program in /usr/games.
# Arguments go to CMake's configure step, e.g. -DVONDALIX_MAINTAINER="Name <address>".
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
EnsurePackages "${kBuildPackages[@]}" "${kPackagePackages[@]}"
EnsureOwnBuildFolders build-deb

# Debian's flags: the default set gives CMake neither bindnow nor fortify, and CPPFLAGS (which
# carries -D_FORTIFY_SOURCE=2) has no variable of its own in CMake.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
# The date of an unreleased version's manual page and changelog entry: the last commit's.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || stat -c %Y CHANGELOG.md)
  export SOURCE_DATE_EPOCH
fi

cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=None -DVONDALIX_TESTS=OFF \
  -DVONDALIX_GAMES_DIRS=ON -DVONDALIX_FILES_DEFAULT=DATA_HOME \
  -DCMAKE_C_FLAGS="$cppflags $(dpkg-buildflags --get CFLAGS)" \
  -DCMAKE_CXX_FLAGS="$cppflags $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" "$@" >/dev/null
cmake --build build-deb
(cd build-deb && cpack -G DEB)
