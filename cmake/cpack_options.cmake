# Read by CPack once per generator. The .deb follows Debian's layout: prefix /usr, the program
# in /usr/games, Debian's forms of the documents. The install rules read the variable below when
# CPack installs into its staging folder, which happens in this same process.
if(CPACK_GENERATOR STREQUAL "DEB")
  # Without these CPack would make a .deb without Depends, or fail later and unclearly. Checked
  # here rather than at configure time, so that building the game needs neither.
  find_program(vondalixShlibdeps dpkg-shlibdeps)
  find_program(vondalixFile file)
  if(NOT vondalixShlibdeps OR NOT vondalixFile)
    message(FATAL_ERROR
            "The .deb's dependencies need dpkg-shlibdeps and file; as root, run: "
            "apt-get install dpkg-dev file (or use scripts/package.sh, which does)")
  endif()
  # An installed game is started from anywhere: it must keep its files in one place.
  if(NOT CPACK_VONDALIX_FILES_DEFAULT STREQUAL "DATA_HOME")
    message(FATAL_ERROR
            "This build keeps the game's files in the current directory, which does not suit "
            "an installed game; build the .deb with scripts/package.sh (or configure with "
            "-DVONDALIX_FILES_DEFAULT=DATA_HOME)")
  endif()
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(ENV{VONDALIX_PACKAGE_DEBIAN} ON)
else()
  unset(ENV{VONDALIX_PACKAGE_DEBIAN})
endif()
