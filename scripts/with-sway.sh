#!/usr/bin/env bash
# Runs a command on a private headless sway with two outputs side by side and a D-Bus session.
# sway refuses to start as root, so as root the compositor alone runs as the unprivileged user veltrox-wl
# (made on first use) and the command stays root, reaching the compositor's sockets by their full paths;
# the tree the command reads needs no other reader.
# Usage: scripts/with-sway.sh command...
#   VELTROX_SWAY_MODE   each output's mode, default 1280x720 (outputs HEADLESS-1 at 0,0 and HEADLESS-2 right of it)
#   VELTROX_SWAY_SCALE  each output's scale, default 1
# The command sees WAYLAND_DISPLAY and SWAYSOCK (full paths), XDG_RUNTIME_DIR (0700, removed afterwards) and
# XDG_CURRENT_DESKTOP=sway; DISPLAY is unset. Every process left with either runtime folder is killed at the end.
set -euo pipefail

user=veltrox-wl
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
self="$here/$(basename "${BASH_SOURCE[0]}")"

if [ "$#" -eq 0 ]; then echo "usage: $0 command..." >&2; exit 2; fi

# Every process whose environment names one of these runtime folders: all that sway, the bus and the
# command left behind.
kill_leftovers() {
  local pid runtime
  for pid in $(ps -e -o pid=); do
    [ "$pid" != "$$" ] || continue
    for runtime in "$@"; do
      tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qx "XDG_RUNTIME_DIR=$runtime" || continue
      kill -KILL "$pid" 2>/dev/null || true
    done
  done
}

# Inside the command's bus: the session's services, then the command.
if [ "${1:-}" = "--inner" ]; then
  shift
  # Services the bus starts later (the desktop portal and its back ends) need the compositor too.
  dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE SWAYSOCK
  # The portal's wlroots back end will not start without a PipeWire daemon to connect to.
  if command -v pipewire >/dev/null; then
    pipewire >"$XDG_RUNTIME_DIR/pipewire.log" 2>&1 &
    for _ in $(seq 1 100); do [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break; sleep 0.05; done
  fi
  echo "sway ready: WAYLAND_DISPLAY=$WAYLAND_DISPLAY SWAYSOCK=$SWAYSOCK XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" >&2
  exec "$@"
fi

as_compositor_user=()
owner="$(id -u)"
if [ "$owner" -eq 0 ]; then
  if ! getent passwd "$user" >/dev/null; then
    useradd --system --create-home --home-dir "/var/lib/$user" --shell /usr/sbin/nologin "$user"
  fi
  as_compositor_user=(setpriv --reuid="$user" --regid="$user" --init-groups)
  owner="$user"
fi

sway_runtime="$(mktemp -d /tmp/veltrox-sway.XXXXXX)"
runtime="$(mktemp -d /tmp/veltrox-sway-client.XXXXXX)"
chown "$owner:" "$sway_runtime"
chmod 0700 "$sway_runtime" "$runtime"
sway_pid=""
cleanup() {
  if [ -n "$sway_pid" ]; then
    kill "$sway_pid" 2>/dev/null || true
    wait "$sway_pid" 2>/dev/null || true
  fi
  kill_leftovers "$sway_runtime" "$runtime"
  rm -rf "$sway_runtime" "$runtime"
}
trap cleanup EXIT

mode="${VELTROX_SWAY_MODE:-1280x720}"
scale="${VELTROX_SWAY_SCALE:-1}"
width="${mode%x*}"
config="$sway_runtime/sway.config"
cat >"$config" <<CONFIG
output HEADLESS-1 mode $mode position 0 0 scale $scale bg #000000 solid_color
output HEADLESS-2 mode $mode position $(( width / ${scale%.*} )) 0 scale $scale bg #000000 solid_color
default_border none
default_floating_border none
focus_follows_mouse no
# Headless outputs draw the cursor into every frame a grab reads; it hides once the pointer rests.
seat * hide_cursor 100
CONFIG
chown "$owner:" "$config"
# From / with a clean environment: the compositor's user may not reach the caller's folder.
(cd / && exec "${as_compositor_user[@]}" env -i PATH="$PATH" HOME=/ XDG_RUNTIME_DIR="$sway_runtime" \
  WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=2 WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  sway -c "$config" >"$sway_runtime/sway.log" 2>&1) &
sway_pid=$!

sock=""
for _ in $(seq 1 200); do
  kill -0 "$sway_pid" 2>/dev/null || break
  candidate="$(ls "$sway_runtime"/sway-ipc.*.sock 2>/dev/null | head -n 1 || true)"
  if [ -n "$candidate" ] && SWAYSOCK="$candidate" swaymsg -t get_outputs -r 2>/dev/null | grep -c '"active": true' | grep -qx 2
  then sock="$candidate"; break; fi
  sleep 0.05
done
if [ -z "$sock" ]; then
  echo "with-sway: sway did not start; its log:" >&2
  tail -n 30 "$sway_runtime/sway.log" >&2
  exit 1
fi
display="$(cd "$sway_runtime" && ls wayland-[0-9]* | grep -v '\.lock$' | head -n 1)"

set +e
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$sway_runtime/$display" \
  SWAYSOCK="$sock" XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland \
  dbus-run-session -- "$self" --inner "$@"
status=$?
set -e
exit "$status"
