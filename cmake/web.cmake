# The browser build, with Emscripten: the unchanged core, the page's host (src/web/) and the
# static site in ${CMAKE_BINARY_DIR}/site (the page, its script and stylesheet, the .js and
# .wasm). Included by CMakeLists.txt in place of the terminal build.

# Built for size: the whole game is a download, and none of it needs the speed of -O3.
add_compile_options(-Oz -flto)
add_link_options(-Oz -flto)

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
set(programDir ${CMAKE_BINARY_DIR}/program)
# Every wait of the game suspends the program (ASYNCIFY), which instruments only the functions
# of src/web/waits.txt (the paths to the waits); -fwasm-exceptions with ASYNCIFY crashes this
# Emscripten's wasm-opt, hence -fexceptions.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/web/waits.txt)
file(STRINGS ${CMAKE_SOURCE_DIR}/src/web/waits.txt waitLines REGEX "^[^#]")
list(JOIN waitLines "\n" waitList)
set(waitsFile ${CMAKE_BINARY_DIR}/asyncify_only.txt)
file(WRITE ${waitsFile} "${waitList}\n")
# The program, and the same with its functions' names for the test of the waits
# (build-web/names), which the site leaves out. emmalloc and no file system: the smaller
# allocator, and the game keeps its files through the page.
foreach(target vondalix_web vondalix_web_names)
  # The hosts' shared code page 437 table and palette.
  add_executable(${target} src/web/main.cc src/web/browser_host.cc src/common/cp437.cc
                           src/common/palette.cc)
  target_link_libraries(${target} PRIVATE vondalix_core)
  target_link_options(${target} PRIVATE
    -fexceptions -sASYNCIFY -sASYNCIFY_ONLY=@${waitsFile} -sASYNCIFY_STACK_SIZE=65536
    -sENVIRONMENT=web -sINITIAL_MEMORY=16777216 -sTOTAL_STACK=1048576 -sMALLOC=emmalloc
    -sFILESYSTEM=0)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME vondalix LINK_DEPENDS ${waitsFile})
endforeach()
set_target_properties(vondalix_web PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${programDir})
set_target_properties(vondalix_web_names PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/names)
target_link_options(vondalix_web_names PRIVATE --profiling-funcs)

# The site: the page with its stylesheet inlined, the scripts minified by the terser of
# src/web/site/package-lock.json (npm ci there; scripts/test.sh and scripts/web.sh do), the
# icons, the manifest and the service worker.
find_program(VONDALIX_NODE NAMES node nodejs REQUIRED)
set(siteTool ${CMAKE_SOURCE_DIR}/src/web/site)
if(NOT EXISTS ${siteTool}/node_modules/terser/package.json)
  message(WARNING "terser is missing (npm ci in src/web/site): the site's scripts will not be minified")
endif()
set(pageSources index.html page.js table.js lobby.js replay.js vondalix.css sw.js manifest.webmanifest)
list(TRANSFORM pageSources PREPEND ${CMAKE_SOURCE_DIR}/src/web/page/)
set(siteFiles index.html page.js table.js lobby.js replay.js vondalix.js vondalix.wasm sw.js manifest.webmanifest
              icon-32.png icon-192.png icon-512.png)
list(TRANSFORM siteFiles PREPEND ${siteDir}/ OUTPUT_VARIABLE siteOutputs)
add_custom_command(
  OUTPUT ${siteOutputs}
  COMMAND ${VONDALIX_NODE} ${siteTool}/build_site.js ${CMAKE_SOURCE_DIR}/src/web/page ${programDir}
          ${siteDir}
  DEPENDS vondalix_web ${pageSources} ${siteTool}/build_site.js ${siteTool}/package-lock.json
  COMMENT "Making the site in ${siteDir}"
  VERBATIM)
add_custom_target(vondalix_site ALL DEPENDS ${siteOutputs})

include(GNUInstallDirs)
install(FILES ${siteOutputs} DESTINATION site)
