# Read by CPack once per generator. The .deb follows Debian's layout: prefix /usr, the program
# in /usr/games. The install rules read the variable below when CPack installs into its staging
# folder, which happens in this same process.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(ENV{VONDALIX_PACKAGE_GAMES_DIRS} ON)
else()
  unset(ENV{VONDALIX_PACKAGE_GAMES_DIRS})
endif()
