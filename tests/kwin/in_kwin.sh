#!/usr/bin/env bash
# Runs a command inside a headless KWin Wayland session with a D-Bus session of its own; as the
# unprivileged user the caller chose (KWin refuses nothing as root, but its file capability does).
# Usage: in_kwin.sh KWIN_BINARY COMMAND...   (KWIN_BINARY: a copy without the file capability)
# VELTROX_KWIN_OUTPUTS (default 1) outputs of 1280 x 720 side by side, at VELTROX_KWIN_SCALE (default 1).
set -euo pipefail
kwin="$1"; shift
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:?}" QT_QPA_PLATFORM=offscreen WAYLAND_DISPLAY=veltrox-kwin
exec dbus-run-session -- bash -c '
  set -euo pipefail
  kwin="$1"; shift
  "$kwin" --virtual --width 1280 --height 720 --output-count "${VELTROX_KWIN_OUTPUTS:-1}" \
    --scale "${VELTROX_KWIN_SCALE:-1}" --socket "$WAYLAND_DISPLAY" >"$XDG_RUNTIME_DIR/kwin.log" 2>&1 &
  kwin_pid=$!
  trap "kill $kwin_pid 2>/dev/null || true" EXIT
  for _ in $(seq 1 200); do
    [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && gdbus call --session --dest org.kde.KWin \
      --object-path /org/kde/KWin/ScreenShot2 --method org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 && break
    sleep 0.05
  done
  "$@"
' in-kwin "$kwin" "$@"
