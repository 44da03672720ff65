# The table server's SSH side (part of the `server` preset): the grid drawn on each remote
# terminal through terminfo, the lobby, and libssh 0.10's server API.
pkg_check_modules(LIBSSH REQUIRED IMPORTED_TARGET libssh>=0.10)
pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)

file(GLOB SSH_SOURCES CONFIGURE_DEPENDS src/server/ssh/*.cc)
add_library(vondalix_ssh STATIC ${SSH_SOURCES})
target_link_libraries(vondalix_ssh PUBLIC vondalix_server PkgConfig::NCURSESW PkgConfig::LIBSSH)
target_link_libraries(vondalix-server PRIVATE vondalix_ssh)

# Its tests read what is drawn through libvterm, and run the OpenSSH client in a pseudo-terminal.
find_package(GTest)
pkg_check_modules(VTERM QUIET IMPORTED_TARGET vterm)
if(GTest_FOUND AND VTERM_FOUND)
  include(GoogleTest)
  enable_testing()
  file(GLOB SSH_TEST_SOURCES CONFIGURE_DEPENDS tests/server/ssh/*_test.cc)
  add_executable(vondalix_ssh_tests ${SSH_TEST_SOURCES} tests/e2e/virtual_terminal.cc
                                    tests/e2e/pty_session.cc tests/e2e/scratch_dir.cc
                                    tests/server/server_support.cc tests/support/memory_file_system.cc)
  target_include_directories(vondalix_ssh_tests PRIVATE tests)
  target_link_libraries(vondalix_ssh_tests PRIVATE vondalix_ssh PkgConfig::VTERM GTest::gmock
                                                   GTest::gtest_main util)
  target_compile_definitions(vondalix_ssh_tests PRIVATE
                             VONDALIX_SERVER_PROGRAM="$<TARGET_FILE:vondalix-server>")
  add_dependencies(vondalix_ssh_tests vondalix-server)
  gtest_discover_tests(vondalix_ssh_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES LABELS server TIMEOUT 300)
endif()
