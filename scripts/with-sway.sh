#!/usr/bin/env bash
# Runs a command on a private headless sway with two outputs side by side and a D-Bus session.
# sway refuses root, so as root the compositor and the command run as the unprivileged user
# veltrox-wl (made on first use); the tree the command reads must be readable by it.
# Usage: scripts/with-sway.sh command...
#   VELTROX_SWAY_MODE   each output's mode, default 1280x720 (outputs HEADLESS-1 at 0,0 and HEADLESS-2 right of it)
#   VELTROX_SWAY_SCALE  each output's scale, default 1
# The command sees WAYLAND_DISPLAY, SWAYSOCK, XDG_RUNTIME_DIR (0700, removed afterwards) and
# XDG_CURRENT_DESKTOP=sway; DISPLAY is unset. Every process left with that runtime folder is killed at the end.
set -euo pipefail

user=veltrox-wl
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
self="$here/$(basename "${BASH_SOURCE[0]}")"

if [ "$#" -eq 0 ]; then echo "usage: $0 command..." >&2; exit 2; fi

# Our processes whose environment names this run's runtime folder: all that sway, the bus and the command
# left. Run as the compositor's user, who may read those environments.
kill_leftovers() {
  local runtime="$1" pid
  for pid in $(ps -u "$(id -u)" -o pid=); do
    [ "$pid" != "$$" ] || continue
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qx "XDG_RUNTIME_DIR=$runtime" || continue
    kill -KILL "$pid" 2>/dev/null || true
  done
}

# Inside the bus: sway, then the command.
if [ "${1:-}" = "--inner" ]; then
  shift
  mode="${VELTROX_SWAY_MODE:-1280x720}"
  scale="${VELTROX_SWAY_SCALE:-1}"
  width="${mode%x*}"
  config="$XDG_RUNTIME_DIR/sway.config"
  cat >"$config" <<EOF
output HEADLESS-1 mode $mode position 0 0 scale $scale bg #000000 solid_color
output HEADLESS-2 mode $mode position $(( width / ${scale%.*} )) 0 scale $scale bg #000000 solid_color
default_border none
default_floating_border none
focus_follows_mouse no
EOF
  WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=2 WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$config" >"$XDG_RUNTIME_DIR/sway.log" 2>&1 &
  sway_pid=$!
  trap 'kill "$sway_pid" 2>/dev/null || true; wait "$sway_pid" 2>/dev/null || true' EXIT
  export SWAYSOCK=""
  for _ in $(seq 1 200); do
    kill -0 "$sway_pid" 2>/dev/null || break
    sock="$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*."$sway_pid".sock 2>/dev/null || true)"
    if [ -n "$sock" ] && SWAYSOCK="$sock" swaymsg -t get_outputs -r 2>/dev/null | grep -c '"active": true' | grep -qx 2
    then SWAYSOCK="$sock"; break; fi
    sleep 0.05
  done
  if [ -z "$SWAYSOCK" ]; then
    echo "with-sway: sway did not start; its log:" >&2
    tail -n 30 "$XDG_RUNTIME_DIR/sway.log" >&2
    exit 1
  fi
  display="$(cd "$XDG_RUNTIME_DIR" && ls wayland-[0-9]* | grep -v '\.lock$' | head -n 1)"
  export WAYLAND_DISPLAY="$display" XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland
  # Services the bus starts later (the desktop portal and its back ends) need the compositor too.
  dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE SWAYSOCK
  # The portal's wlroots back end will not start without a PipeWire daemon to connect to.
  if command -v pipewire >/dev/null; then
    pipewire >"$XDG_RUNTIME_DIR/pipewire.log" 2>&1 &
    for _ in $(seq 1 100); do [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break; sleep 0.05; done
  fi
  echo "sway ready: WAYLAND_DISPLAY=$WAYLAND_DISPLAY SWAYSOCK=$SWAYSOCK XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" >&2
  set +e
  "$@"
  status=$?
  set -e
  exit "$status"
fi

# As the compositor's user: a fresh runtime folder and a bus of its own.
if [ "${1:-}" = "--as-user" ]; then
  shift
  runtime="$1"; shift
  export XDG_RUNTIME_DIR="$runtime"
  unset DISPLAY WAYLAND_DISPLAY SWAYSOCK DBUS_SESSION_BUS_ADDRESS
  trap 'kill_leftovers "$runtime"' EXIT
  set +e
  dbus-run-session -- "$self" --inner "$@"
  status=$?
  set -e
  exit "$status"
fi

if [ "$(id -u)" -eq 0 ]; then
  if ! getent passwd "$user" >/dev/null; then
    useradd --system --create-home --home-dir "/var/lib/$user" --shell /usr/sbin/nologin "$user"
  fi
  home="$(getent passwd "$user" | cut -d: -f6)"
  runtime="$(mktemp -d /tmp/veltrox-sway.XXXXXX)"
  chown "$user:" "$runtime"
  chmod 0700 "$runtime"
  trap 'rm -rf "$runtime"' EXIT
  # The user must reach the working folder and the program, which a tree under /root denies it.
  for needed in "$PWD" $(type -P "$1" || true); do
    if ! setpriv --reuid="$user" --regid="$user" --init-groups test -r "$needed"; then
      echo "with-sway: $user cannot read $needed; run from a tree every user can read" >&2
      exit 1
    fi
  done
  # A clean environment for the other user, keeping the app's own switches.
  mapfile -t passed < <(env | grep -E '^VELTROX_[A-Z0-9_]*=' || true)
  set +e
  setpriv --reuid="$user" --regid="$user" --init-groups --reset-env \
    env HOME="$home" USER="$user" LOGNAME="$user" PATH="$PATH" LANG="${LANG:-C.UTF-8}" "${passed[@]}" \
        "$self" --as-user "$runtime" "$@"
  status=$?
  set -e
  exit "$status"
fi

runtime="$(mktemp -d /tmp/veltrox-sway.XXXXXX)"
chmod 0700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
set +e
"$self" --as-user "$runtime" "$@"
status=$?
set -e
exit "$status"
