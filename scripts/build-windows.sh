#!/usr/bin/env bash
# Cross-builds veltrox for 64-bit Windows into build-windows/: installs the tool chain, restores
# the WebView2 SDK, builds the third-party libraries once into their cache, then the project.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-windows.sh
webview2="$(scripts/windows-webview2.sh "$PWD/build-windows")"
deps="$(scripts/windows-deps.sh)"
VELTROX_WINDOWS_DEPS="$deps" cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DVELTROX_WEBVIEW2_SDK="$webview2" >/dev/null
cmake --build build-windows -j "${JOBS:-$(nproc)}"
