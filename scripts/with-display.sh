#!/usr/bin/env bash
# Runs a command on the current X display, or on a private virtual one (Xvfb,
# openbox, a D-Bus session) when there is none.
# Usage: scripts/with-display.sh [--keep] command...
#   --keep   leave the virtual display running after the command ends
set -euo pipefail

keep=0
if [ "${1:-}" = "--keep" ]; then keep=1; shift; fi

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi

screen="${VELTROX_SCREEN:-1920x1080x24}"
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
: "${display:?no free display number}"

Xvfb "$display" -screen 0 "$screen" -nolisten tcp +extension RANDR >/tmp/veltrox-xvfb-${display#:}.log 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start on $display" >&2; exit 1; }

openbox --sm-disable >/tmp/veltrox-openbox-${display#:}.log 2>&1 &
wm_pid=$!
cleanup() {
  kill "$wm_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
if [ "$keep" = 0 ]; then trap cleanup EXIT; fi
echo "virtual display $DISPLAY ready (screen $screen); reach it with: DISPLAY=$DISPLAY" >&2
if [ "$keep" = 1 ]; then
  exec dbus-run-session -- "$@"
fi
dbus-run-session -- "$@"
