#!/usr/bin/env bash
# Runs the Windows tests of build-windows/ (scripts/build-windows.sh) under Wine on a private
# virtual display, in a Wine prefix of their own inside the build folder; then, as root, the grab
# tests again on three monitors of Xorg's dummy driver.
# Usage: scripts/test-windows.sh [gtest arguments for both programs]
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEPREFIX="$PWD/build-windows/wineprefix" WINEDEBUG=-all WINEARCH=win64
# No browser or .NET runtime for the prefix: nothing here needs them, and they would be downloaded.
export WINEDLLOVERRIDES="mscoree=;mshtml="
export VELTROX_WINE=/usr/lib/wine/wine64 VELTROX_BUILD="$PWD/build-windows"

# Runs the given commands with Wine on the display at hand; Wine's server ends with them.
on_wine='
  set -euo pipefail
  wineserver=/usr/lib/wine/wineserver64
  [ -x "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
  trap "\"$wineserver\" -k 2>/dev/null || true" EXIT
  [ -f "$WINEPREFIX/system.reg" ] || "$VELTROX_WINE" wineboot --init >/dev/null 2>&1
  # Tests find their fixtures by absolute Linux paths, which Wine reads on drive Z:.
  cd /
  run() { "$VELTROX_WINE" "$VELTROX_BUILD/$1" --gtest_brief=1 "${@:2}"; }
'

env -u DISPLAY scripts/with-display.sh bash -c "$on_wine"'
  run core_tests.exe "$@"
  run windows_tests.exe "$@"
' test-windows "$@"

status=0
scripts/with-monitors.sh env VELTROX_MONITORS=3 bash -c "$on_wine"'
  run windows_tests.exe --gtest_filter="GdiScreenGrab*:Win32Input*:Win32WindowSystem*"
' || status=$?
if [ "$status" -eq 77 ]; then
  echo "Windows multi-monitor tests skipped: they need root for Xorg" >&2
elif [ "$status" -ne 0 ]; then
  exit "$status"
fi
