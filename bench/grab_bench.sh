#!/usr/bin/env bash
# Request to frozen on sway headless (two outputs of each size) and on Xvfb with the same pixel count, for
# 1920x1080 and 3840x2160 outputs: the grab alone, then the app to its overlays ready.
# Prints medians. Usage: bench/grab_bench.sh [reps]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VELTROX_BUILD_DIR:-build}"
cmake --build "$build" --target grab_bench >/dev/null
for mode in 1920x1080 3840x2160; do
  echo "== two outputs of $mode"
  screen="$(( ${mode%x*} * 2 ))x${mode#*x}x24"
  VELTROX_SWAY_MODE="$mode" scripts/with-sway.sh "$build/bench/grab_bench" "$@" 2>/dev/null
  VELTROX_SCREEN="$screen" env -u DISPLAY scripts/with-display.sh "$build/bench/grab_bench" "$@" 2>/dev/null
  VELTROX_SWAY_MODE="$mode" scripts/with-sway.sh /usr/bin/python3 bench/overlay_ready_bench.py "$@" 2>/dev/null
  VELTROX_SCREEN="$screen" env -u DISPLAY scripts/with-display.sh /usr/bin/python3 bench/overlay_ready_bench.py \
    "$@" 2>/dev/null
done
