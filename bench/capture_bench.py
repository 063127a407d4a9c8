"""Capture to frozen screen: time from `veltrox capture` until the overlay is on screen,
and the page's share of it: from `capture:start` reaching the overlay page to its `overlay_ready`.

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


def measure(app, reps: int):
    overlay = overlay_window(app, 0)
    w, h = screen_size()
    app.eval(WATCH_PAGE, label="overlay-0")
    visible, removed, page_share = [], [], []
    for i in range(reps + 2):
        set_desktop(f"#{(i * 37) % 256:02x}{(i * 91) % 256:02x}80")
        t0 = time.monotonic()
        subprocess.run([str(SHIPPED_BINARY), "capture"], env=app.env, check=True)
        # No pause between polls: the time is what is measured.
        wait_until(lambda: on_screen(overlay), timeout=10, interval=0, message="the overlay to appear")
        shown = time.monotonic() - t0
        t1 = time.monotonic()
        app.invoke("cancel_capture", label="overlay-0")
        wait_until(lambda: not on_screen(overlay), timeout=10, interval=0, message="the overlay to leave")
        gone = time.monotonic() - t1
        marks = app.eval("const m = window.__benchMarks; window.__benchMarks = []; return m;", label="overlay-0")
        starts = [t for kind, t in marks if kind == "start"]
        readies = [t for kind, t in marks if kind == "ready"]
        if i >= 2:  # the first captures warm caches up
            visible.append(shown * 1000)
            removed.append(gone * 1000)
            if starts and readies:
                page_share.append(readies[-1] - starts[-1])
    print(f"screen {w}x{h}, {reps} captures")
    print(f"{'case':40} {'median':>8} {'p90':>8}")
    print(f"{'capture command to overlay on screen':40} {statistics.median(visible):8.1f} {p90(visible):8.1f}")
    if page_share:
        print(f"{'page: capture:start to overlay_ready':40} {statistics.median(page_share):8.1f} {p90(page_share):8.1f}")
    print(f"{'cancel to overlay off screen':40} {statistics.median(removed):8.1f} {p90(removed):8.1f}")
    print("(times in ms; include starting the command-line client and polling the window every few ms)")


def main() -> int:
    reps = int(sys.argv[1]) if len(sys.argv) > 1 else 12
    return run_bench("capture", lambda app, _folder: measure(app, reps))

if __name__ == "__main__":
    sys.exit(main())
