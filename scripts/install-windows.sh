#!/usr/bin/env bash
# Installs what the Windows cross-build, its package and its tests under Wine need on Debian 12, and
# makes the sources of the third-party libraries reachable for apt-get source.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix libz-mingw-w64-dev mingw-w64-tools
  wine64 cmake dpkg-dev nlohmann-json3-dev imagemagick zip unzip
  # the tests' displays: a virtual one, and Xorg's dummy driver with three monitors
  xvfb xauth x11-utils dbus openbox xclip xdotool xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
)

# The pages are bundled into the program with the page tool chain.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# The libraries are built from Debian's own sources, taken from the same suites as the binaries.
src_list=/etc/apt/sources.list.d/veltrox-deb-src.sources
if [ ! -f "$src_list" ]; then
  for f in /etc/apt/sources.list.d/*.sources; do
    [ "$f" != "$src_list" ] || continue
    sed -n '/^Types:/{s/.*/Types: deb-src/;p;d};p' "$f"
    echo
  done | $sudo tee "$src_list" >/dev/null
  $sudo apt-get update -q
fi

# shellcheck source=apt_install.sh
. scripts/apt_install.sh
apt_install_missing "${packages[@]}"
# Only where there are none yet: scripts/install.sh keeps existing ones current.
[ -d node_modules ] || npm ci --no-audit --no-fund
