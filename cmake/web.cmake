# The browser build, with Emscripten: the unchanged core, the page's host (src/web/) and the
# static site in ${CMAKE_BINARY_DIR}/site (the page, its script and stylesheet, the .js and
# .wasm). Included by CMakeLists.txt in place of the terminal build.

file(GLOB CORE_SOURCES CONFIGURE_DEPENDS src/game/*.cc src/ui/*.cc src/store/*.cc)
add_library(vondalix_core STATIC ${CORE_SOURCES})
target_include_directories(vondalix_core PUBLIC src)
# The core throws and catches ProgramEnd; Emscripten's default build ignores exceptions.
target_compile_options(vondalix_core PUBLIC -fexceptions)

# Emscripten's JS optimizer runs under node and needs acorn, which Debian installs where node
# does not look.
find_path(VONDALIX_NODE_MODULES NAMES acorn/package.json
          PATHS /usr/share/nodejs /usr/lib/nodejs /usr/local/lib/node_modules
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(VONDALIX_NODE_MODULES)
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env "NODE_PATH=${VONDALIX_NODE_MODULES}")
endif()

set(siteDir ${CMAKE_BINARY_DIR}/site)
# The hosts' shared code page 437 table and palette.
add_executable(vondalix_web src/web/main.cc src/web/browser_host.cc src/common/cp437.cc
                            src/common/palette.cc)
target_link_libraries(vondalix_web PRIVATE vondalix_core)
set_target_properties(vondalix_web PROPERTIES OUTPUT_NAME vondalix RUNTIME_OUTPUT_DIRECTORY ${siteDir})
# Every wait of the game suspends the program (ASYNCIFY); -fwasm-exceptions with ASYNCIFY crashes
# this Emscripten's wasm-opt, hence -fexceptions.
target_link_options(vondalix_web PRIVATE
  -fexceptions -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sENVIRONMENT=web
  -sINITIAL_MEMORY=16777216 -sTOTAL_STACK=1048576)

set(pageFiles index.html page.js table.js vondalix.css)
foreach(file ${pageFiles})
  configure_file(src/web/page/${file} ${siteDir}/${file} COPYONLY)
endforeach()

include(GNUInstallDirs)
install(FILES ${siteDir}/vondalix.js ${siteDir}/vondalix.wasm DESTINATION site)
foreach(file ${pageFiles})
  install(FILES ${siteDir}/${file} DESTINATION site)
endforeach()
