# The page document bundled by esbuild (`npm run build:pages`) into PAGE_DIR: PAGE_BUNDLE lists its files.
# Both builds embed it, each in its own way.
find_program(NPM npm REQUIRED)
file(GLOB_RECURSE PAGE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/pages/*.ts ${CMAKE_SOURCE_DIR}/pages/*.html ${CMAKE_SOURCE_DIR}/pages/*.css
  ${CMAKE_SOURCE_DIR}/pages/*.mjs)
list(FILTER PAGE_SOURCES EXCLUDE REGEX "/pages/dist/|\\.test\\.ts$")
# Each build directory bundles its own pages, so builds with different switches never share one.
set(PAGE_DIR ${CMAKE_BINARY_DIR}/page_bundle)
set(PAGE_BUNDLE ${PAGE_DIR}/index.html ${PAGE_DIR}/app.js ${PAGE_DIR}/app.css)
set(PAGE_BUILD_ARGS ${PAGE_DIR})
if(VELTROX_RECOGNIZE)
  list(APPEND PAGE_BUILD_ARGS --recognize)
endif()
# Rewritten only when the switch changes, so flipping it rebundles the pages.
set(PAGE_SWITCH_STAMP ${CMAKE_BINARY_DIR}/page_switches.txt)
file(CONFIGURE OUTPUT ${PAGE_SWITCH_STAMP} CONTENT "recognize=${VELTROX_RECOGNIZE}\n")
add_custom_command(
  OUTPUT ${PAGE_BUNDLE}
  COMMAND ${NPM} run --silent build:pages -- ${PAGE_BUILD_ARGS}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  DEPENDS ${PAGE_SOURCES} ${CMAKE_SOURCE_DIR}/package.json ${PAGE_SWITCH_STAMP}
  COMMENT "Bundling the pages")
