# The public server's own units, each a library the table server links: the database store
# (SQLite and PostgreSQL), accounts, limits and recordings. Built with -DVONDALIX_SERVER_DB=ON
# (the server-db preset); the game's own build needs none of their libraries.

pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)

file(GLOB SERVER_LIMITS_SOURCES CONFIGURE_DEPENDS src/server/limits/*.cc)
add_library(vondalix_server_limits STATIC ${SERVER_LIMITS_SOURCES})
target_link_libraries(vondalix_server_limits PUBLIC vondalix_core Threads::Threads)

file(GLOB SERVER_RECORDING_SOURCES CONFIGURE_DEPENDS src/server/recording/*.cc)
add_library(vondalix_server_recording STATIC ${SERVER_RECORDING_SOURCES})
target_link_libraries(vondalix_server_recording PUBLIC vondalix_common vondalix_posix
                                                 PRIVATE PkgConfig::SODIUM)

file(GLOB SERVER_DB_SOURCES CONFIGURE_DEPENDS src/server/db/*.cc)
add_library(vondalix_server_db STATIC ${SERVER_DB_SOURCES})
target_link_libraries(vondalix_server_db PUBLIC vondalix_core Threads::Threads
                                         PRIVATE PkgConfig::SQLITE3 PkgConfig::LIBPQ)

file(GLOB SERVER_ACCOUNTS_SOURCES CONFIGURE_DEPENDS src/server/accounts/*.cc)
add_library(vondalix_server_accounts STATIC ${SERVER_ACCOUNTS_SOURCES})
target_link_libraries(vondalix_server_accounts PUBLIC vondalix_server_db vondalix_server_limits
                                               vondalix_common PRIVATE PkgConfig::SODIUM)

# The operator's tool: migrate, export the Hall of Fame, enter the spool, move to PostgreSQL.
add_executable(vondalix-db src/server/db_tool/main.cc)
target_link_libraries(vondalix-db PRIVATE vondalix_server_db vondalix_posix)

enable_testing()
# The systemd unit's hardening, as systemd-analyze rates it.
add_test(NAME server.SystemdUnitSecurity
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/server/systemd/unit_security.sh
                 ${CMAKE_CURRENT_SOURCE_DIR}/src/server/systemd/vondalix-server.service)
set_tests_properties(server.SystemdUnitSecurity PROPERTIES LABELS server SKIP_RETURN_CODE 77)
# The reverse proxy of docs/server.md, nginx over TLS in front of a WebSocket stand-in.
add_test(NAME server.NginxProxy
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/server/proxy/nginx_proxy.sh
                 ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(server.NginxProxy PROPERTIES LABELS server SKIP_RETURN_CODE 77 TIMEOUT 60)
add_test(NAME server.DatabaseTool
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/server/db/db_tool.sh $<TARGET_FILE:vondalix-db>)
set_tests_properties(server.DatabaseTool PROPERTIES LABELS server)

# The PostgreSQL tests and the benchmark start their own server from initdb, found here.
find_program(VONDALIX_PG_INITDB initdb PATHS /usr/lib/postgresql/15/bin NO_DEFAULT_PATH)
if(VONDALIX_PG_INITDB)
  get_filename_component(pgBin "${VONDALIX_PG_INITDB}" DIRECTORY)
endif()

find_package(GTest CONFIG QUIET)
if(GTest_FOUND)
  include(GoogleTest)
  file(GLOB SERVER_DB_TEST_SOURCES CONFIGURE_DEPENDS tests/server/db/*.cc tests/server/accounts/*.cc
       tests/server/limits/*.cc tests/server/recording/*.cc)
  list(APPEND SERVER_DB_TEST_SOURCES tests/e2e/scratch_dir.cc)
  add_executable(vondalix_server_db_tests ${SERVER_DB_TEST_SOURCES} tests/support/fakes.cc
                                          tests/support/memory_file_system.cc)
  target_include_directories(vondalix_server_db_tests PRIVATE tests)
  target_link_libraries(vondalix_server_db_tests PRIVATE vondalix_server_accounts
                        vondalix_server_recording vondalix_posix GTest::gmock GTest::gtest_main)
  gtest_discover_tests(vondalix_server_db_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES LABELS server TIMEOUT 300)
  if(pgBin)
    target_compile_definitions(vondalix_server_db_tests PRIVATE VONDALIX_PG_BIN="${pgBin}")
  endif()
else()
  message(STATUS "GoogleTest missing: the server's unit tests are not built")
endif()

# The database's benchmark (-DVONDALIX_BENCH=ON as well): Hall of Fame transactions a second.
if(VONDALIX_BENCH)
  add_executable(fame_transactions bench/server/fame_transactions.cc
                 tests/server/db/postgres_server.cc tests/e2e/scratch_dir.cc)
  target_include_directories(fame_transactions PRIVATE tests)
  target_link_libraries(fame_transactions PRIVATE vondalix_server_db)
  if(pgBin)
    target_compile_definitions(fame_transactions PRIVATE VONDALIX_PG_BIN="${pgBin}")
  endif()
endif()
