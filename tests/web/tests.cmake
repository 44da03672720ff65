# The browser tests: each tests/web/*_test.js runs under node's test runner against the web
# preset's site (build-web/site) in Debian's chromium, beside the terminal build's own reading
# and writing of the files (native_files). Skipped when the site or playwright-core is missing;
# scripts/test.sh builds the one and installs the other.
add_executable(vondalix_native_files tests/web/native_files.cc)
target_link_libraries(vondalix_native_files PRIVATE vondalix_terminal)
target_compile_options(vondalix_native_files PRIVATE ${VONDALIX_TEST_COMPILE_OPTIONS})
file(GLOB WEB_TEST_SOURCES CONFIGURE_DEPENDS tests/web/*_test.js)
foreach(file ${WEB_TEST_SOURCES})
  get_filename_component(name ${file} NAME_WE)
  add_test(NAME web.${name} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/web/run.sh ${file})
  set_tests_properties(web.${name} PROPERTIES LABELS web SKIP_RETURN_CODE 77 TIMEOUT 300
    ENVIRONMENT "VONDALIX_NATIVE_FILES=$<TARGET_FILE:vondalix_native_files>")
endforeach()
