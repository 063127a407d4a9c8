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
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))

from stats import p90  # noqa: E402

from capture_helpers import on_screen, overlay_window  # noqa: E402
from harness import SHIPPED_BINARY, make_env, page_eval, page_invoke, start_app, stop_app, temp_root  # noqa: E402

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
from screen import set_desktop, window_rect  # noqa: E402



def main() -> int:
    reps = int(sys.argv[1]) if len(sys.argv) > 1 else 12
    root = temp_root("veltrox-capture-bench-")
    app = None
    try:
        env = make_env(root)
        app = start_app(env, root / "app.stderr")
        overlay = overlay_window(app, 0)
        size = subprocess.run(["xdpyinfo"], capture_output=True, text=True).stdout
        dims = next((line.split()[1] for line in size.splitlines() if "dimensions:" in line), "?")
        page_eval(env, "overlay-0", WATCH_PAGE)
        visible, removed, page_share = [], [], []
        for i in range(reps + 2):
            set_desktop(f"#{(i * 37) % 256:02x}{(i * 91) % 256:02x}80")
            t0 = time.monotonic()
            subprocess.run([str(SHIPPED_BINARY), "capture"], env=env, check=True)
            while not on_screen(window_rect(overlay)):
                if time.monotonic() - t0 > 10:
                    raise RuntimeError("the overlay did not appear")
            shown = time.monotonic() - t0
            t1 = time.monotonic()
            page_invoke(env, "cancel_capture", label="overlay-0")
            while on_screen(window_rect(overlay)):
                pass
            gone = time.monotonic() - t1
            marks = page_eval(env, "overlay-0", "const m = window.__benchMarks; window.__benchMarks = []; return m;")
            starts = [t for kind, t in marks if kind == "start"]
            readies = [t for kind, t in marks if kind == "ready"]
            if i >= 2:  # the first captures warm caches up
                visible.append(shown * 1000)
                removed.append(gone * 1000)
                if starts and readies:
                    page_share.append(readies[-1] - starts[-1])
        print(f"screen {dims}, {reps} captures")
        print(f"{'case':40} {'median':>8} {'p90':>8}")
        print(f"{'capture command to overlay on screen':40} {statistics.median(visible):8.1f} {p90(visible):8.1f}")
        if page_share:
            print(f"{'page: capture:start to overlay_ready':40} {statistics.median(page_share):8.1f} {p90(page_share):8.1f}")
        print(f"{'cancel to overlay off screen':40} {statistics.median(removed):8.1f} {p90(removed):8.1f}")
        print("(times in ms; include starting the command-line client and polling the window every few ms)")
    finally:
        if app is not None:
            stop_app(app)
    return 0


if __name__ == "__main__":
    sys.exit(main())
