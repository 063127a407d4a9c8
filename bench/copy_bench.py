"""Copying a whole capture: Ctrl+A, then Ctrl+C (through XTest) -> the overlay gone, `image/png`
offered on the clipboard, and another client (xclip) having read a complete PNG of the screen's size.
Measured twice: the screen alone, and with a rectangle drawn on it (then the page sends the pixels).

Run on a 4K display:
  VELTROX_SCREEN=3840x2160x24 scripts/with-display.sh /usr/bin/python3 bench/copy_bench.py [reps]
VELTROX_BUILD_DIR picks the build measured. Prints medians, 95th percentiles and the ratio to the
goal; never passes or fails.
"""

from __future__ import annotations

import statistics
import struct
import subprocess
import sys
import threading
import time

from Xlib import X, XK, display
from Xlib.ext import xtest

from bench_app import run_bench, screen_size
from stats import p95

from capture_helpers import (DETECT_HINT, drag, focused_window, on_screen, overlay_window, start_capture,  # noqa: E402
                             status, xdotool)
from harness import wait_until  # noqa: E402

GOAL_MS = 400


def clipboard(*args: str) -> bytes:
    return subprocess.run(["xclip", "-selection", "clipboard", *args, "-o"], capture_output=True,
                          timeout=30).stdout


def png_size(data: bytes) -> tuple[int, int] | None:
    """Width and height of a PNG that is whole (signature, header, and the end chunk last); else None."""
    if not data.startswith(b"\x89PNG\r\n\x1a\n") or data[12:16] != b"IHDR" or not data.endswith(b"IEND\xaeB`\x82"):
        return None
    return struct.unpack(">II", data[16:24])


def press(x, *names: str):
    codes = [x.keysym_to_keycode(XK.string_to_keysym(name)) for name in names]
    for code in codes:
        xtest.fake_input(x, X.KeyPress, code)
    for code in reversed(codes):
        xtest.fake_input(x, X.KeyRelease, code)
    x.flush()


RECTANGLE_TOOL = "사각형·원"
# The size of the body each copy sent: none for the screen alone, the pixels once something is drawn.
# A large body goes ahead of its fetch through the extension, and the fetch then names it.
WATCH_COPIES = """
    window.__copyBodies = [];
    if (!window.__copyWatched) {
        window.__copyWatched = true;
        const ahead = {};
        const stage = window.__veltroxStageBody;
        if (typeof stage === "function") {
            window.__veltroxStageBody = (id, body, done) => {
                ahead[id] = body.byteLength;
                return stage(id, body, done);
            };
        }
        const send = window.fetch;
        window.fetch = (url, init) => {
            if (String(url).endsWith("/copy_image")) {
                const named = new Headers(init?.headers).get("x-veltrox-body");
                window.__copyBodies.push(named ? ahead[named] ?? -1 : init?.body?.byteLength ?? -1);
            }
            return send(url, init);
        };
    }
    return true;
"""


def draw_rectangle(app, size):
    """A rectangle dragged in the middle of the selection with the toolbar's rectangle tool."""
    centre = app.eval(f"""
        const b = document.querySelector('[aria-label="{RECTANGLE_TOOL}"]')?.getBoundingClientRect();
        const r = window.devicePixelRatio;
        return b ? [Math.round((b.x + b.width / 2) * r), Math.round((b.y + b.height / 2) * r)] : null;
    """, label="overlay-0")
    assert centre, "no rectangle tool on screen"
    xdotool("mousemove", str(centre[0]), str(centre[1]), "click", "1")
    wait_until(lambda: app.eval(f"""return document.querySelector('[aria-label="{RECTANGLE_TOOL}"]')
                                      ?.classList.contains("active") ?? false;""", label="overlay-0"),
               timeout=30, message="the rectangle tool")
    cx, cy = size[0] // 2, size[1] // 2
    drag((cx - 200, cy - 150), (cx + 200, cy + 150))


def capture_whole_screen(app, x, size) -> int:
    """A capture started with the pointer away from any hint and the whole screen selected; its overlay."""
    xdotool("mousemove", str(size[0] - 100), str(size[1] // 2))
    start_capture(app)
    overlay = overlay_window(app, 0)
    wait_until(lambda: status(app) == ["", DETECT_HINT], timeout=30, message="the detect hint")
    wait_until(lambda: focused_window() == overlay, timeout=30, message="the overlay to hold the keyboard")
    press(x, "Control_L", "a")
    wait_until(lambda: status(app)[0] == f"{size[0]} × {size[1]} px", timeout=30, message="the whole screen selected")
    return overlay


def copy_once(app, x, size, drawn: bool) -> tuple[float, float, float] | None:
    """(overlay gone, image/png offered, PNG read) in ms after Ctrl+C; None when no whole PNG arrived."""
    # Someone else owns the clipboard first, so an offer seen afterwards is this copy's.
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=b"before", check=True)
    overlay = capture_whole_screen(app, x, size)
    if drawn:
        draw_rectangle(app, size)
    app.eval(WATCH_COPIES, label="overlay-0")

    gone = []

    def watch_overlay():
        wait_until(lambda: not on_screen(overlay), timeout=30, interval=0.002, message="the overlay to leave")
        gone.append(time.monotonic())

    start = time.monotonic()
    press(x, "Control_L", "c")
    watcher = threading.Thread(target=watch_overlay)
    watcher.start()
    offered = wait_until(lambda: b"image/png" in clipboard("-t", "TARGETS") and time.monotonic(), timeout=30,
                         interval=0.002, message="image/png offered")
    picture = clipboard("-t", "image/png")
    read = time.monotonic()
    watcher.join()
    bodies = app.eval("return window.__copyBodies;", label="overlay-0")
    if drawn != (bodies[:1] > [0]):
        print(f"the copy sent {bodies} bytes, which does not fit {'a drawing' if drawn else 'the screen alone'}",
              file=sys.stderr)
        return None
    if png_size(picture) != size:
        print(f"the clipboard held {len(picture)} bytes, not a whole {size[0]} x {size[1]} PNG", file=sys.stderr)
        return None
    return tuple((t - start) * 1000 for t in (gone[0], offered, read))


def report(size, reps: int, results, what: str):
    taken = [r for r in results[1:] if r is not None]  # the first warms the page's encoder up
    print(f"screen {size[0]}x{size[1]}, Ctrl+A{what} then Ctrl+C, {len(taken)} of {reps} copies whole (times in ms)")
    print(f"{'after Ctrl+C':36} {'median':>8} {'p95':>8}")
    for i, name in enumerate(["overlay gone", "image/png offered", "another client has read the PNG"]):
        values = [r[i] for r in taken]
        if values:
            print(f"{name:36} {statistics.median(values):8.1f} {p95(values):8.1f}")
    if taken:
        done = [max(r[0], r[2]) for r in taken]
        median = statistics.median(done)
        print(f"{'overlay gone and PNG read':36} {median:8.1f} {p95(done):8.1f} {median / GOAL_MS:8.2f} of the "
              f"{GOAL_MS} ms goal")


def measure(app, reps: int):
    size = screen_size()
    x = display.Display()
    try:
        for drawn, what in [(False, ""), (True, ", a rectangle drawn,")]:
            results = [copy_once(app, x, size, drawn) for _ in range(reps + 1)]
            report(size, reps, results, what)
    finally:
        x.close()
    print("(the clipboard is polled with xclip, which costs a few ms a time)")


def main() -> int:
    reps = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    return run_bench("copy", lambda app, _folder: measure(app, reps))


if __name__ == "__main__":
    sys.exit(main())
