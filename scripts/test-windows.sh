#!/usr/bin/env bash
# Runs the Windows tests of build-windows/ (scripts/build-windows.sh) under Wine on a private
# virtual display, in a Wine prefix of their own inside the build folder.
# Usage: scripts/test-windows.sh [gtest arguments for both programs]
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEPREFIX="$PWD/build-windows/wineprefix" WINEDEBUG=-all WINEARCH=win64
# No browser or .NET runtime for the prefix: nothing here needs them, and they would be downloaded.
export WINEDLLOVERRIDES="mscoree=;mshtml="
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=/usr/lib/wine/wineserver

env -u DISPLAY scripts/with-display.sh bash -c '
  set -euo pipefail
  wine="$1" wineserver="$2"; shift 2
  trap "\"$wineserver\" -k 2>/dev/null || true" EXIT
  [ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot --init >/dev/null 2>&1
  # Tests find their fixtures by absolute Linux paths, which Wine reads on drive Z:.
  cd /
  "$wine" "$OLDPWD/build-windows/core_tests.exe" --gtest_brief=1 "$@"
  "$wine" "$OLDPWD/build-windows/windows_tests.exe" --gtest_brief=1 "$@"
' test-windows "$wine" "$wineserver" "$@"
