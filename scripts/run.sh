#!/usr/bin/env bash
# Installs, builds and starts veltrox. Without a display it starts a virtual
# one (Xvfb + openbox) and prints how to reach it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh
scripts/build.sh
if [ -z "${DISPLAY:-}" ]; then
  echo "no DISPLAY: starting a virtual one; reach it with the DISPLAY printed below (xdotool, 'import -window root shot.png')" >&2
fi
echo "veltrox runs until you quit it: 'build/veltrox settings' opens its window, 'build/veltrox quit' (or Ctrl+C) ends it" >&2
exec scripts/with-display.sh build/veltrox
