# The Windows build: the same core on the Win32 backends, cross-built with mingw-w64
# (cmake/mingw-w64-x86_64.cmake) against the third-party cache of scripts/windows-deps.sh.

find_package(Threads REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZXing QUIET)
if(NOT ZXing_FOUND)
  message(FATAL_ERROR "ZXing-C++ is missing from the Windows libraries: scripts/windows-deps.sh could not get its "
    "source package, and the core's QR scanning needs it.")
endif()
find_path(NLOHMANN_JSON_INCLUDE nlohmann/json.hpp REQUIRED)

add_library(veltrox_base INTERFACE)
target_include_directories(veltrox_base INTERFACE ${CMAKE_SOURCE_DIR}/src)
target_include_directories(veltrox_base SYSTEM INTERFACE ${NLOHMANN_JSON_INCLUDE})
# Wide Win32 calls everywhere, Windows 10 and later, and no min/max macros in the way of std::min.
target_compile_definitions(veltrox_base INTERFACE UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00
  NTDDI_VERSION=0x0A000006)

file(GLOB CORE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/core/*.cpp)
set(OS_SOURCES ${CMAKE_SOURCE_DIR}/src/windows/win32_file_writes.cpp ${CMAKE_SOURCE_DIR}/src/windows/win32_file_reads.cpp
  ${CMAKE_SOURCE_DIR}/src/windows/win32_program_conventions.cpp)
add_library(veltrox_os STATIC ${OS_SOURCES})
target_link_libraries(veltrox_os PUBLIC veltrox_base)
file(GLOB CODEC_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/codec/*.cpp)
add_library(veltrox_codec STATIC ${CODEC_SOURCES})
target_link_libraries(veltrox_codec PUBLIC veltrox_base PNG::PNG JPEG::JPEG)
add_library(veltrox_core STATIC ${CORE_SOURCES})
# mingw's C library has the thread-safe localtime_r under this switch.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/core/time_pattern.cpp PROPERTIES
  COMPILE_DEFINITIONS _POSIX_THREAD_SAFE_FUNCTIONS)
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/core/stitcher.cpp ${CMAKE_SOURCE_DIR}/src/core/row_signature.cpp
  PROPERTIES COMPILE_OPTIONS "-O3")
target_link_libraries(veltrox_core PUBLIC veltrox_base veltrox_os veltrox_codec Threads::Threads ZXing::ZXing)

if(VELTROX_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  file(GLOB CORE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/core/*.cpp)
  # These drive POSIX calls (fork, signals, file modes, FIFOs, size limits); tests/windows has the
  # Windows counterparts.
  list(FILTER CORE_TEST_SOURCES EXCLUDE REGEX "/tests/core/posix_[^/]*\\.cpp$")
  add_executable(core_tests ${CORE_TEST_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/win32_file_error_texts.cpp)
  target_include_directories(core_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(core_tests PRIVATE veltrox_core GTest::gtest_main)
  add_test(NAME core_tests COMMAND core_tests)
endif()

# --- the single instance's channel: all the command line needs, so it stays apart from the windows ---
set(INSTANCE_SOURCES ${CMAKE_SOURCE_DIR}/src/windows/named_pipe_instance_channel.cpp
  ${CMAKE_SOURCE_DIR}/src/windows/named_pipe_instance_server.cpp ${CMAKE_SOURCE_DIR}/src/windows/win32_user_sid.cpp)
add_library(veltrox_instance STATIC ${INSTANCE_SOURCES})
target_link_libraries(veltrox_instance PUBLIC veltrox_base Threads::Threads advapi32)
set(CLIENT_SOURCES ${CMAKE_SOURCE_DIR}/src/launch/instance_client.cpp)
add_library(veltrox_client STATIC ${CLIENT_SOURCES})
target_link_libraries(veltrox_client PUBLIC veltrox_instance)

# --- the WebView2 SDK (scripts/windows-webview2.sh): its header, and the loader shipped beside the program ---
set(VELTROX_WEBVIEW2_SDK "" CACHE PATH "The restored Microsoft.Web.WebView2 package folder")
set(WEBVIEW2_INCLUDE ${VELTROX_WEBVIEW2_SDK}/build/native/include)
set(WEBVIEW2_LOADER ${VELTROX_WEBVIEW2_SDK}/build/native/x64/WebView2Loader.dll)
if(NOT EXISTS ${WEBVIEW2_INCLUDE}/WebView2.h OR NOT EXISTS ${WEBVIEW2_LOADER})
  message(FATAL_ERROR "VELTROX_WEBVIEW2_SDK must name the restored WebView2 package (scripts/windows-webview2.sh)")
endif()
# The header includes EventToken.h, which mingw spells in lower case.
set(WEBVIEW2_SHIM ${CMAKE_BINARY_DIR}/webview2_shim)
file(WRITE ${WEBVIEW2_SHIM}/EventToken.h "#include <eventtoken.h>\n")

# --- pages: the same bundle as the Linux build, embedded as RCDATA resources ---
include(cmake/page_bundle.cmake)
enable_language(RC)
add_custom_target(veltrox_page_bundle DEPENDS ${PAGE_BUNDLE})
set(PAGES_RC ${CMAKE_BINARY_DIR}/veltrox_pages.rc)
file(CONFIGURE OUTPUT ${PAGES_RC} CONTENT [=[#include "windows/resource_ids.h"
VELTROX_PAGE_INDEX_HTML RCDATA "${PAGE_DIR}/index.html"
VELTROX_PAGE_APP_JS RCDATA "${PAGE_DIR}/app.js"
VELTROX_PAGE_APP_CSS RCDATA "${PAGE_DIR}/app.css"
]=])
# Object files, not an archive: nothing refers to a resource by symbol, so an archive's would be dropped.
add_library(veltrox_pages OBJECT ${PAGES_RC})
target_include_directories(veltrox_pages PRIVATE ${CMAKE_SOURCE_DIR}/src)
set_source_files_properties(${PAGES_RC} PROPERTIES OBJECT_DEPENDS "${PAGE_BUNDLE}")
add_dependencies(veltrox_pages veltrox_page_bundle)

# --- the Win32 backends, one file per facility ---
file(GLOB WINDOWS_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/windows/*.cpp)
list(REMOVE_ITEM WINDOWS_SOURCES ${OS_SOURCES} ${INSTANCE_SOURCES})
add_library(veltrox_windows STATIC ${WINDOWS_SOURCES})
target_include_directories(veltrox_windows SYSTEM PUBLIC ${WEBVIEW2_INCLUDE} ${WEBVIEW2_SHIM})
target_link_libraries(veltrox_windows PUBLIC veltrox_base veltrox_os veltrox_codec veltrox_instance Threads::Threads
  user32 gdi32 shell32 ole32 uuid dwmapi shcore version shlwapi)

if(VELTROX_TESTS)
  # Runs each facility for real under Wine; the program is also its own child for the runner's tests.
  file(GLOB WINDOWS_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/windows/*.cpp)
  add_executable(windows_tests ${WINDOWS_TEST_SOURCES})
  target_include_directories(windows_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(windows_tests PRIVATE veltrox_windows veltrox_core veltrox_pages veltrox_client GTest::gtest)
  # The page bundle the resources must match, and a real loader for the runtime check without a runtime.
  target_compile_definitions(windows_tests PRIVATE "VELTROX_PAGE_DIR=\"${PAGE_DIR}\""
    "VELTROX_WEBVIEW2_LOADER_DIR=\"${VELTROX_WEBVIEW2_SDK}/build/native/x64\"")
  add_test(NAME windows_tests COMMAND windows_tests)
endif()
