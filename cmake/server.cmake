# The table server (the `server` preset): vondalix-server, its library and its tests. Boost's
# Asio, Beast and JSON are used header-only; Boost.Context, which runs the tables' games as
# fibers, is linked. Not installed: the .deb does not ship it.
find_package(Boost 1.81 REQUIRED COMPONENTS context)
file(GLOB SERVER_SOURCES CONFIGURE_DEPENDS src/server/*.cc)
list(REMOVE_ITEM SERVER_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/src/server/main.cc)
add_library(vondalix_server STATIC ${SERVER_SOURCES})
target_link_libraries(vondalix_server PUBLIC vondalix_common vondalix_posix vondalix_server_db
                                             vondalix_server_limits
                                             vondalix_server_recording vondalix_server_accounts
                                             Boost::headers Boost::context Threads::Threads)
target_compile_definitions(vondalix_server PUBLIC BOOST_ASIO_NO_DEPRECATED)
# ThreadSanitizer follows one stack a thread unless told of each switch: the fibers' own file
# tells it, and is left uninstrumented, since Boost's switches run code on a stack before the
# switch is told.
if(CMAKE_CXX_FLAGS MATCHES "fsanitize=thread")
  set_source_files_properties(src/server/game_fiber.cc PROPERTIES
                              COMPILE_OPTIONS -fno-sanitize=thread
                              COMPILE_DEFINITIONS VONDALIX_TSAN_FIBERS)
endif()

add_executable(vondalix-server src/server/main.cc)
target_link_libraries(vondalix-server PRIVATE vondalix_server)
target_compile_definitions(vondalix-server PRIVATE VONDALIX_VERSION="${PROJECT_VERSION}"
                                                   VONDALIX_SITE="${CMAKE_SOURCE_DIR}/build-web/site")

find_package(GTest)
if(GTest_FOUND)
  include(GoogleTest)
  enable_testing()
  file(GLOB SERVER_TEST_SOURCES CONFIGURE_DEPENDS tests/server/*_test.cc tests/server/*_support.cc
       tests/e2e/scratch_dir.cc)
  # The PostgreSQL of the database's tests, for the server on PostgreSQL.
  list(APPEND SERVER_TEST_SOURCES tests/server/db/postgres_server.cc)
  add_executable(vondalix_server_tests ${SERVER_TEST_SOURCES})
  if(pgBin)
    target_compile_definitions(vondalix_server_tests PRIVATE VONDALIX_PG_BIN="${pgBin}")
  endif()
  target_include_directories(vondalix_server_tests PRIVATE tests)
  target_link_libraries(vondalix_server_tests PRIVATE vondalix_server GTest::gtest_main)
  target_compile_definitions(vondalix_server_tests PRIVATE
                             VONDALIX_SERVER_PROGRAM="$<TARGET_FILE:vondalix-server>"
                             VONDALIX_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  gtest_discover_tests(vondalix_server_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES LABELS server)
endif()

# The page at a table, in Debian's chromium (playwright-core from tests/web).
file(GLOB SERVER_WEB_TESTS CONFIGURE_DEPENDS tests/server/browser/*_test.js)
foreach(file ${SERVER_WEB_TESTS})
  get_filename_component(name ${file} NAME_WE)
  add_test(NAME server-web.${name}
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/server/browser/run.sh ${file})
  set_tests_properties(server-web.${name} PROPERTIES LABELS server-web SKIP_RETURN_CODE 77 TIMEOUT 300
    ENVIRONMENT "VONDALIX_SERVER_PROGRAM=$<TARGET_FILE:vondalix-server>")
endforeach()

# The table server's benchmark (bench/server/table_server_bench.cc), beside the other benchmarks.
if(VONDALIX_BENCH)
  add_executable(table_server_bench bench/server/table_server_bench.cc tests/server/server_support.cc
                                    tests/e2e/scratch_dir.cc)
  target_include_directories(table_server_bench PRIVATE tests)
  target_link_libraries(table_server_bench PRIVATE vondalix_server)
  target_compile_definitions(table_server_bench PRIVATE
                             VONDALIX_SERVER_PROGRAM="$<TARGET_FILE:vondalix-server>")
endif()

# The load benchmark (bench/server/server_load.cc), built with the server so that its smoke run,
# a test, keeps it working: 20 tables and 100 connections, until every table has had 10 keys.
add_executable(server_load bench/server/server_load.cc tests/server/server_support.cc
                           tests/e2e/scratch_dir.cc)
target_include_directories(server_load PRIVATE tests)
target_link_libraries(server_load PRIVATE vondalix_server)
target_compile_definitions(server_load PRIVATE
                           VONDALIX_SERVER_PROGRAM="$<TARGET_FILE:vondalix-server>")
if(GTest_FOUND)
  add_test(NAME server_load.Smoke
           COMMAND server_load --tables 20 --connections 100 --progress 10 --answer-ms 20
                   --time-scale 10 --client-threads 2 --seconds 90)
  set_tests_properties(server_load.Smoke PROPERTIES LABELS server TIMEOUT 180)
endif()
