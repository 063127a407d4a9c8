#!/usr/bin/env bash
# Runs a command on a private Xorg (dummy driver) with three monitors and openbox:
#   DUMMY0 1920x1080 at +1280+0 (primary), DUMMY1 1280x1024 at +0+0, DUMMY2 1280x720 at +3200+0.
# In global coordinates (primary at 0,0) that is -1280..3200 wide. Needs root; exits 77 otherwise.
# Usage: scripts/with-monitors.sh command...
set -euo pipefail

if [ "$#" -eq 0 ]; then echo "usage: $0 command..." >&2; exit 2; fi
if [ "$(id -u)" -ne 0 ]; then
  echo "with-monitors: Xorg with the dummy driver needs root; skipping" >&2
  exit 77
fi
if ! command -v Xorg >/dev/null || [ ! -e /usr/lib/xorg/modules/drivers/dummy_drv.so ]; then
  echo "with-monitors: Xorg or its dummy driver (xserver-xorg-video-dummy) is missing; skipping" >&2
  exit 77
fi

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d /tmp/veltrox-monitors.XXXXXX)"
cp "$here/../tests/linux/xorg-dummy.conf" "$work/xorg.conf"

for n in $(seq 150 199); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
: "${display:?no free display number}"

xorg_pid=""
wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  if [ -n "$xorg_pid" ]; then
    kill "$xorg_pid" 2>/dev/null || true
    wait "$xorg_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# A config outside the standard places is accepted only together with -configdir (and as root).
Xorg "$display" -config "$work/xorg.conf" -configdir "$work" -noreset -nolisten tcp \
  -logfile "$work/xorg.log" >"$work/xorg.out" 2>&1 &
xorg_pid=$!
export DISPLAY="$display"
for _ in $(seq 1 200); do
  xdpyinfo >/dev/null 2>&1 && break
  kill -0 "$xorg_pid" 2>/dev/null || break
  sleep 0.05
done
if ! xdpyinfo >/dev/null 2>&1; then
  echo "with-monitors: Xorg did not start on $display; its log:" >&2
  tail -n 20 "$work/xorg.log" >&2 2>/dev/null || cat "$work/xorg.out" >&2
  exit 1
fi

# Add a mode to an output, defining it (60 Hz CVT timings) first when the server lacks it.
add_mode() {
  local output="$1" name="$2" timings="$3"
  if ! xrandr --addmode "$output" "$name" 2>/dev/null; then
    # shellcheck disable=SC2086
    xrandr --newmode "$name" $timings
    xrandr --addmode "$output" "$name"
  fi
}
add_mode DUMMY0 1920x1080 "173.00 1920 2048 2248 2576 1080 1083 1088 1120 -hsync +vsync"
add_mode DUMMY1 1280x1024 "109.00 1280 1368 1496 1712 1024 1027 1034 1063 -hsync +vsync"
add_mode DUMMY2 1280x720 "74.50 1280 1344 1472 1664 720 723 728 748 -hsync +vsync"
xrandr --output DUMMY0 --mode 1920x1080 --pos 1280x0 --primary \
       --output DUMMY1 --mode 1280x1024 --pos 0x0 \
       --output DUMMY2 --mode 1280x720 --pos 3200x0

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
# Ready once the manager has claimed the screen.
for _ in $(seq 1 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done

echo "three monitors on DISPLAY=$DISPLAY:" >&2
xrandr --listmonitors >&2
set +e
dbus-run-session -- "$@"
status=$?
set -e
exit "$status"
