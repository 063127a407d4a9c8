"""Request to frozen as the overlays tell it: from `veltrox capture` to every monitor's overlay showing the
frozen picture and waiting for a selection. On sway (two outputs of the harness's mode) with screencopy and
with the portal; on X11 the same measure, for the figures beside them.

  VELTROX_SWAY_MODE=3840x2160 scripts/with-sway.sh /usr/bin/python3 bench/overlay_ready_bench.py [reps]
  VELTROX_SCREEN=7680x2160x24 scripts/with-display.sh /usr/bin/python3 bench/overlay_ready_bench.py [reps]
bench/grab_bench.sh runs both sizes both ways. The overlays are polled through their pages, which adds a few
ms. Prints medians; never passes or fails.
"""

from __future__ import annotations

import os
import shutil
import statistics
import sys
import tempfile
import time
import traceback
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "wayland"))
sys.path.insert(0, str(Path(__file__).resolve().parent))

from sway_harness import sway_outputs, wayland_env  # noqa: E402  (puts the end-to-end helpers on the path)
from bench_app import screen_size  # noqa: E402
from capture_helpers import DETECT_HINT, status  # noqa: E402
from harness import AppError, make_env, run_client, start_app, stop_app, wait_until  # noqa: E402

WAYLAND = bool(os.environ.get("WAYLAND_DISPLAY"))
from stats import p95  # noqa: E402


def overlays_ready(app, count: int) -> bool:
    return all(status(app, f"overlay-{i}") == ["", DETECT_HINT] for i in range(count))


def overlays_empty(app) -> bool:
    try:
        return "error" in app.invoke("get_capture", label="overlay-0")
    except AppError:
        return False


def measure(path: str, reps: int):
    folder = Path(tempfile.mkdtemp(prefix="veltrox-overlay-ready-bench-"))
    app = None
    try:
        env = wayland_env(folder) if WAYLAND else make_env(folder)
        if WAYLAND:
            env["VELTROX_WAYLAND_GRAB"] = path
        app = start_app(env, folder / "app.stderr", x11_window=not WAYLAND)
        count = len(sway_outputs()) if WAYLAND else 1
        times = []
        for i in range(reps + 2):
            start = time.perf_counter()
            result = run_client(app.env, "capture")
            if result.returncode != 0:
                raise RuntimeError(result.stderr)
            wait_until(lambda: overlays_ready(app, count), interval=0.002, message="the overlays in detect")
            if i >= 2:  # the first two warm the engine and the portal
                times.append((time.perf_counter() - start) * 1000)
            app.invoke("cancel_capture", label="overlay-0")
            wait_until(lambda: overlays_empty(app), message="the session to end")
        size = "{width}x{height}".format(**sway_outputs()[0]["current_mode"]) if WAYLAND else "%dx%d" % screen_size()
        print(f"{path:<11} {count} × {size}: request to frozen median "
              f"{statistics.median(times):.0f} ms, p95 {p95(times):.0f} ms ({reps} runs)")
    except Exception:
        traceback.print_exc()
        if app is not None:
            print(app.stderr(), file=sys.stderr)
    finally:
        if app is not None:
            stop_app(app)
        shutil.rmtree(folder, ignore_errors=True)


def main():
    reps = int(sys.argv[1]) if len(sys.argv) > 1 else 10
    for path in ("screencopy", "portal") if WAYLAND else ("x11",):
        measure(path, reps)
    return 0


if __name__ == "__main__":
    sys.exit(main())
