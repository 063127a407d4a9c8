#!/usr/bin/env bash
# Installs everything veltrox needs to build, run and test on Debian 12:
# the system packages (as root, or through sudo) and the page tool chain from npm.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libglib2.0-dev-bin nlohmann-json3-dev
  libpng-dev libjpeg62-turbo-dev libbenchmark-dev xclip
  libx11-dev libxext-dev libxrandr-dev libxtst-dev libgtest-dev
  libayatana-appindicator3-dev libzxing-dev
  # Wayland: overlays and pins on the compositor's layers
  libgtk-layer-shell-dev
  xvfb xauth xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  openbox dbus dbus-x11 x11-utils xdotool imagemagick
  fonts-noto-cjk
  # text recognition runs this program; the tests read Korean and English with it
  tesseract-ocr tesseract-ocr-kor tesseract-ocr-eng
  python3 python3-pytest
  # tests only: a tray watcher and menu calls over D-Bus, a second X client that holds keys,
  # a compositing manager for translucent pins, QR codes to read, a window to scroll and capture
  python3-gi gir1.2-glib-2.0 python3-xlib xcompmgr qrencode gir1.2-gtk-3.0 python3-gi-cairo
  # Wayland: the client library and protocol descriptions; tests only: a headless compositor with its
  # background painter, a screen reader to compare with, the desktop portal with the back ends that
  # take screenshots on wlroots (which needs PipeWire running) and asks permission
  libwayland-dev wayland-protocols
  sway swaybg grim xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk pipewire
  # a headless KWin whose screenshot interface the Wayland capture reads
  kwin-wayland
  # tests only: keys typed and the clipboard read as other Wayland clients do
  wtype wl-clipboard
)
# Node.js may come from elsewhere already; only bring Debian's when there is none.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

# shellcheck source=apt_install.sh
. scripts/apt_install.sh
apt_install_missing "${packages[@]}"

if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
