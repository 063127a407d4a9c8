#!/usr/bin/env bash
# Installs, builds and runs every test: core and window-host tests (ctest),
# page logic (vitest) and the end-to-end tests of the real app (pytest),
# all on a private virtual display; then the Windows cross-build, its tests under Wine and its package.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh
scripts/build.sh
# The app again with the recognition actions in its pages, for the end-to-end tests of recognition.
cmake -S . -B build-recognize -DVELTROX_RECOGNIZE=ON -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build build-recognize -j "$(nproc)" --target veltrox_e2e
export VELTROX_E2E_RECOGNIZE="$PWD/build-recognize/veltrox_e2e"
# The core again under AddressSanitizer and UBSan: decoders meet hostile bytes.
cmake -S . -B build-asan -DVELTROX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j "$(nproc)" --target core_tests
build-asan/core_tests --gtest_brief=1
# The fuzz corpora, with every input that once crashed, replayed under the same sanitizers;
# UBSan would otherwise report and carry on.
cmake --build build-asan -j "$(nproc)" --target fuzz_replays
for corpus in fuzz/corpus/*/; do
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "build-asan/fuzz/$(basename "$corpus")_replay" "$corpus"
done
npx tsc --noEmit
npx vitest run
# A display of our own even when one is set: tests move the pointer and windows.
env -u DISPLAY scripts/with-display.sh bash -c '
  set -euo pipefail
  ctest --test-dir build --output-on-failure
  # The Debian interpreter: python3-pytest installs into that one only.
  /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/e2e
'
# KWin's screenshot interface, and the app installed with its desktop entry, on a headless KWin of the
# tests' own; no display needed.
/usr/bin/python3 -m pytest -q -p no:cacheprovider tests/kwin
# Several monitors need Xorg with the dummy driver, which needs root: 77 means it was skipped.
status=0
scripts/with-monitors.sh env VELTROX_MONITORS=3 \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/e2e/test_capture_monitors.py || status=$?
if [ "$status" -eq 77 ]; then
  echo "multi-monitor end-to-end tests skipped: they need root for Xorg" >&2
elif [ "$status" -ne 0 ]; then
  exit "$status"
fi
# Wayland: a headless sway of its own with two outputs (as an unprivileged user when run as root);
# the grab's own tests ran in ctest above.
scripts/with-sway.sh /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/wayland
# The Windows build; its tests pack the zip a user gets and start the program from it under Wine.
scripts/build-windows.sh
scripts/test-windows.sh
