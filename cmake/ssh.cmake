# The table server's SSH side: the grid drawn on each remote terminal through terminfo, the
# lobby, and the libssh server. Built where libssh 0.10 is found.
pkg_check_modules(LIBSSH QUIET IMPORTED_TARGET libssh>=0.10)
if(NOT LIBSSH_FOUND)
  message(STATUS "libssh 0.10 missing: the table server's SSH side is not built")
  return()
endif()

file(GLOB SSH_SOURCES CONFIGURE_DEPENDS src/server/ssh/*.cc)
add_library(vondalix_ssh STATIC ${SSH_SOURCES})
target_link_libraries(vondalix_ssh PUBLIC vondalix_common vondalix_posix PkgConfig::NCURSESW PkgConfig::LIBSSH
                                          Threads::Threads)

if(VONDALIX_TESTS)
  file(GLOB SSH_TEST_SOURCES CONFIGURE_DEPENDS tests/server/ssh/*_test.cc)
  add_executable(vondalix_ssh_tests ${SSH_TEST_SOURCES} tests/e2e/virtual_terminal.cc
                                    tests/e2e/pty_session.cc tests/e2e/scratch_dir.cc)
  target_include_directories(vondalix_ssh_tests PRIVATE tests)
  target_link_libraries(vondalix_ssh_tests PRIVATE vondalix_ssh PkgConfig::VTERM GTest::gmock
                                                   GTest::gtest_main util)
  gtest_discover_tests(vondalix_ssh_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES LABELS unit)
endif()
