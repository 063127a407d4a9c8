"""Mosaic and blur in the real web engine, on the overlay page of a frozen screen:
- building one pixelated or blurred copy of a screen-sized picture (gradients, noise and text)
  with `EffectCache`, for the stroke widths the tools use at scale 1 (8, 16, 32 image pixels);
- frame time while a mosaic stroke grows by one point per animation frame over a large selection
  box, shown through the overlay's own `AnnotationLayer` (which repaints only where it grew);
- the first frame of a stroke on a fresh cache, which pays for building the copy;
- for comparison, the engine steps a copy is made of, and frame time with no stroke at all.

Run on a 4K virtual display:
  env -u DISPLAY VELTROX_SCREEN=3840x2160x24 scripts/with-display.sh /usr/bin/python3 bench/effects_bench.py
Optional arguments: repetitions per copy (default 11), frames of the stroke (default 200).
Prints minimum, median, 95th percentile and the ratio of the median to one display frame.
The minimum is worth reading next to the median: a copy drawn into memory the process already
holds is much cheaper than one that must fault in fresh pages. Always exits 0.
"""

from __future__ import annotations

import statistics
import sys
from pathlib import Path

from bench_app import run_bench, screen_size
from capture_helpers import DESKTOP, set_desktop, start_capture, wait_overlay_at
from harness import js, page_script
from stats import p95

ENTRY = Path(__file__).resolve().parent / "effects_bench_entry.ts"
WIDTHS = (8, 16, 32)
BOX = {"x": 400, "y": 200, "w": 3000, "h": 1800}
FRAME_MS = 1000 / 60
LABEL = "overlay-0"


def row(name: str, values: list[float]) -> str:
    median = statistics.median(values)
    return f"{name:54} {min(values):7.1f} {median:9.1f} {p95(values):9.1f} {median / FRAME_MS:8.2f}"


def measure(app, folder: Path, reps: int, frames: int):
    script = page_script(ENTRY, folder)
    w, h = screen_size()
    set_desktop(DESKTOP)
    start_capture(app)
    wait_overlay_at(app, 0, (0, 0, w, h))
    page = lambda body, timeout=300: app.eval(body, label=LABEL, timeout=timeout)  # noqa: E731
    info = page(script + f"; return window.__effectsBench.setup({w}, {h});")
    bench = "window.__effectsBench"

    print(f"screen {w}x{h}, picture {w}x{h}, device pixel ratio {info['dpr']}")
    print(f"blur: {'Gaussian ctx.filter' if info['blurFilter'] else 'halving fallback'}; "
          f"copies on {'OffscreenCanvas' if info['offscreen'] else 'canvas elements'}")
    print(f"{'case (ms; ratio = median / 16.7 ms frame)':54} {'min':>7} {'median':>9} {'p95':>9} {'ratio':>8}")

    page(f"await {bench}.builds('mosaic', 16, 2); await {bench}.builds('blur', 16, 2); return true;")  # warm-up
    deferred = 0.0
    for kind in ("mosaic", "blur"):
        for width in WIDTHS:
            times = page(f"return await {bench}.builds({js(kind)}, {width}, {reps});")
            print(row(f"build {kind} copy, width {width}", [t[1] for t in times]))
            deferred = max(deferred, *(t[1] - t[0] for t in times))
    print(f"  (longest wait for a built copy's pixels after its call returned: {deferred:.1f} ms)")

    times = page(f"return await {bench}.primitives({reps});")
    for i, step in enumerate(("new surface", "full-size drawImage", "createPattern of a fresh copy")):
        print(row(f"engine step at {w}x{h}: {step}", [t[i] for t in times]))

    box = f"{BOX['w']}x{BOX['h']} at ({BOX['x']},{BOX['y']})"
    for kind in ("mosaic", "blur"):
        times = page(f"return await {bench}.firstFrame({js(BOX)}, {js(kind)}, 16, {reps});")
        print(row(f"first {kind} frame, copy not built: paint", [t[0] for t in times]))
        print(row(f"first {kind} frame, copy not built: frame", [t[1] for t in times]))

    print(f"frames without a stroke, {frames} frames:")
    for mode, name in (("none", "overlay alone"), ("pixel", f"box canvas {box}, one pixel drawn"),
                       ("clear", "box canvas cleared whole, one pixel drawn")):
        print(row(f"  {name}", page(f"return await {bench}.baseline({js(BOX)}, {js(mode)}, {frames});")))
    result = page(f"return await {bench}.drag({js(BOX)}, 16, {frames});")
    interval, paint = result["interval"], result["paint"]
    print(f"mosaic stroke, width 16, copy built, box {box}, {frames} frames:")
    print(row("  time between animation frames", interval))
    print(row("  painting per frame (where the stroke grew)", paint))
    quarter = max(1, frames // 4)
    print(row(f"  painting, first {quarter} frames", paint[:quarter]))
    print(row(f"  painting, last {quarter} frames", paint[-quarter:]))
    late = sum(1 for t in interval if t > 1.5 * FRAME_MS)
    print(f"  frames later than 1.5 display frames: {late} of {len(interval)}")
    print("(the page clock counts whole milliseconds)")


def main() -> int:
    reps = int(sys.argv[1]) if len(sys.argv) > 1 else 11
    frames = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    return run_bench("effects", lambda app, folder: measure(app, folder, reps, frames))


if __name__ == "__main__":
    sys.exit(main())
