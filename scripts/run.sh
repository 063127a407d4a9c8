#!/usr/bin/env bash
# Installs, builds and starts veltrox. Without a display it starts a virtual
# one (Xvfb + openbox) and prints how to reach it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh
scripts/build.sh
if [ -z "${DISPLAY:-}" ]; then
  echo "no DISPLAY: veltrox runs on a virtual display; drive it with xdotool or look with 'import -window root shot.png' using the DISPLAY printed below" >&2
fi
echo "veltrox is starting in the background of your session; 'build/veltrox settings' opens its window, 'build/veltrox quit' ends it" >&2
exec scripts/with-display.sh build/veltrox
