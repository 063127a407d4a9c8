"""Pins: Ctrl+T to the pin on screen, and the memory each open pin costs.

Run on a display of its own: scripts/with-display.sh python3 bench/pin_bench.py
Prints medians and ratios; never passes or fails.
"""

from __future__ import annotations

import os
import statistics
import subprocess
import sys
import tempfile
import time

# Also puts the end-to-end helpers on the path.
from bench_app import run_bench
from process_memory import total_pss_mb
from stats import p90

from capture_helpers import drag, freeze, overlay_closed, set_desktop, status, xdotool  # noqa: E402
from harness import wait_until  # noqa: E402
from pin_helpers import pin_labels, shown_pins  # noqa: E402
from screen import Screen  # noqa: E402

REGION = (400, 200, 800, 600)
PIN_TARGET_MS = 150
PER_PIN_TARGET_MB = 10


def settled_pss_mb(pid: int) -> float:
    time.sleep(1.5)
    return total_pss_mb(pid)


def time_ctrl_t(app) -> float:
    """Milliseconds from the Ctrl+T key to the pin on screen over a desktop that changed underneath."""
    subprocess.run(["xsetroot", "-mod", "7", "5", "-fg", "#ff8000", "-bg", "#0040c0"], check=True)
    with Screen() as screen:
        inside = screen.rgb(REGION[0] + 3, REGION[1] + 3, 6, 1)
    freeze(app, (1800, 1000))
    x, y, w, h = REGION
    drag((x, y), (x + w, y + h))
    wait_until(lambda: status(app)[0] == f"{w} × {h} px", message="the selection")
    set_desktop("#20c040")  # hidden under the overlay until it goes
    with Screen() as screen:
        start = time.perf_counter()
        xdotool("key", "ctrl+t")
        while True:
            if screen.rgb(REGION[0] + 3, REGION[1] + 3, 6, 1) == inside and screen.rgb(10, 10) == b"\x20\xc0\x40":
                break
            if time.perf_counter() - start > 10:
                raise TimeoutError("no pin on screen within 10 s")
        elapsed = (time.perf_counter() - start) * 1000
    wait_until(lambda: overlay_closed(app), message="the overlay closed")
    return elapsed


def delete_pins(app):
    for label in pin_labels(app):
        app.invoke("delete_pin", label=label)
    wait_until(lambda: not pin_labels(app), message="every pin gone")


def pin_from_clipboard(app, count: int):
    # One at a time: each press reads the clipboard, and a reading is not to be raced.
    for _ in range(count):
        target = len(shown_pins(app)) + 1
        xdotool("key", "F3")
        wait_until(lambda: len(shown_pins(app)) >= target, timeout=60, message=f"{target} pins on screen")


def measure(app, _folder):
    times = []
    for _ in range(10):
        times.append(time_ctrl_t(app))
        delete_pins(app)
    median = statistics.median(times)
    print(f"Ctrl+T to the pin on screen ({REGION[2]} x {REGION[3]}): median {median:.0f} ms, p90 {p90(times):.0f} ms"
          f" over {len(times)} runs; {median / PIN_TARGET_MS:.2f} of the {PIN_TARGET_MS} ms target")

    with tempfile.TemporaryDirectory() as scratch:
        picture = os.path.join(scratch, "noise.png")
        subprocess.run(["convert", "-size", "800x600", "plasma:fractal", picture], check=True)
        clip = subprocess.Popen(["xclip", "-selection", "clipboard", "-t", "image/png", "-i", picture])
        clip.wait(10)
        xdotool("mousemove", "960", "540")
        figures = {0: settled_pss_mb(app.proc.pid)}
        for count in (1, 10, 20):
            pin_from_clipboard(app, count - len(shown_pins(app)))
            figures[count] = settled_pss_mb(app.proc.pid)
        delete_pins(app)
        after = settled_pss_mb(app.proc.pid)
    idle = figures[0]
    for count, pss in figures.items():
        extra = (pss - idle) / count if count else 0.0
        line = f"{count:2d} pins of 800 x 600: total PSS {pss:6.1f} MB"
        if count:
            line += f", {extra:5.1f} MB per pin ({extra / PER_PIN_TARGET_MB:.2f} of the {PER_PIN_TARGET_MB} MB target)"
        print(line)
    print(f"after deleting them: {after:6.1f} MB ({after - idle:+.1f} MB against no pins)")


if __name__ == "__main__":
    sys.exit(run_bench("pin", measure))
