"""Capture to frozen screen: time from `veltrox capture`, and from an XTest press of the capture
hotkey (F1), until the overlay is on screen, and the page's share of it: from `capture:start`
reaching the overlay page to its `overlay_ready`.

Run on a display of the size to measure, e.g.
  scripts/with-display.sh python3 bench/capture_bench.py
  VELTROX_SCREEN=3840x2160x24 scripts/with-display.sh python3 bench/capture_bench.py
Prints medians and the 90th percentile over repetitions. Always exits 0.
"""

from __future__ import annotations

import statistics
import subprocess
import sys
import time

from Xlib import X, XK, display
from Xlib.ext import xtest

from bench_app import run_bench, screen_size
from capture_helpers import on_screen, overlay_window, set_desktop
from harness import SHIPPED_BINARY, wait_until
from stats import p90

# Marks, in the overlay page's own clock, when capture:start arrives and when overlay_ready leaves.
WATCH_PAGE = """
    window.__benchMarks = [];
    const send = window.fetch;
    window.fetch = (url, init) => {
        if (String(url).endsWith("/overlay_ready")) window.__benchMarks.push(["ready", performance.now()]);
        return send(url, init);
    };
    window.__veltrox.listen("capture:start", () => window.__benchMarks.push(["start", performance.now()]));
    return true;
"""


def run_capture_command(app, _keyboard):
    subprocess.run([str(SHIPPED_BINARY), "capture"], env=app.env, check=True)


def press_capture_key(_app, keyboard):
    code = keyboard.keysym_to_keycode(XK.string_to_keysym("F1"))
    xtest.fake_input(keyboard, X.KeyPress, code)
    xtest.fake_input(keyboard, X.KeyRelease, code)
    keyboard.sync()


# How a capture is asked for, each timed until the frozen frame is on screen.
TRIGGERS = [
    ("capture command to overlay on screen", run_capture_command),
    ("hotkey F1 to overlay on screen", press_capture_key),
]


def measure(app, reps: int):
    overlay = overlay_window(app, 0)
    w, h = screen_size()
    keyboard = display.Display()
    app.eval(WATCH_PAGE, label="overlay-0")
    visible = {name: [] for name, _ in TRIGGERS}
    removed, page_share = [], []
    for i in range(reps + 2):
        # Alternating, so both kinds meet the same state of the machine.
        for name, trigger in TRIGGERS:
            set_desktop(f"#{(i * 37) % 256:02x}{(i * 91) % 256:02x}80")
            t0 = time.monotonic()
            trigger(app, keyboard)
            # No pause between polls: the time is what is measured.
            wait_until(lambda: on_screen(overlay), timeout=10, interval=0, message="the overlay to appear")
            shown = time.monotonic() - t0
            t1 = time.monotonic()
            app.invoke("cancel_capture", label="overlay-0")
            wait_until(lambda: not on_screen(overlay), timeout=10, interval=0, message="the overlay to leave")
            gone = time.monotonic() - t1
            marks = app.eval("const m = window.__benchMarks; window.__benchMarks = []; return m;",
                             label="overlay-0")
            starts = [t for kind, t in marks if kind == "start"]
            readies = [t for kind, t in marks if kind == "ready"]
            if i >= 2:  # the first captures warm caches up
                visible[name].append(shown * 1000)
                removed.append(gone * 1000)
                if starts and readies:
                    page_share.append(readies[-1] - starts[-1])
    keyboard.close()
    print(f"screen {w}x{h}, {reps} captures of each kind")
    print(f"{'case':40} {'median':>8} {'p90':>8}")
    for name, times in visible.items():
        print(f"{name:40} {statistics.median(times):8.1f} {p90(times):8.1f}")
    medians = [statistics.median(times) for times in visible.values()]
    print(f"{'hotkey / command (medians)':40} {medians[1] / medians[0]:8.2f}")
    if page_share:
        print(f"{'page: capture:start to overlay_ready':40} {statistics.median(page_share):8.1f} {p90(page_share):8.1f}")
    print(f"{'cancel to overlay off screen':40} {statistics.median(removed):8.1f} {p90(removed):8.1f}")
    print("(times in ms; the command includes starting the command-line client; the window is polled every few ms)")


def main() -> int:
    reps = int(sys.argv[1]) if len(sys.argv) > 1 else 12
    return run_bench("capture", lambda app, _folder: measure(app, reps))

if __name__ == "__main__":
    sys.exit(main())
