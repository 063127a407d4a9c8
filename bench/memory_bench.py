"""Memory of the app and its web engine processes (PSS, per process and in total): idle after start,
after one capture has ended, and the growth over many captures in a row (each started with
`veltrox capture`, waited for on screen, then cancelled). With --draw-copy each capture instead
selects the whole screen, draws a rectangle and copies it with Ctrl+C, and the figures are taken
after 10, 50 and 100 of them (the long session's soak).

Run on a 4K display to measure the 4K figures:
  VELTROX_SCREEN=3840x2160x24 scripts/with-display.sh /usr/bin/python3 bench/memory_bench.py [captures] [--draw-copy]
VELTROX_BUILD_DIR picks the build measured. Prints figures and ratios to the goals; never passes or fails.
"""

from __future__ import annotations

import sys
import time

from bench_app import run_bench, screen_size
from process_memory import pss_by_process_mb

from Xlib import display

from capture_helpers import on_screen, overlay_window, start_capture  # noqa: E402
from copy_bench import capture_whole_screen, draw_rectangle, press
from harness import wait_until  # noqa: E402

IDLE_GOAL_MB = 150
AFTER_CAPTURE_GOAL_MB = 10
GROWTH_GOAL_MB = 5
STEPS = 3


def settled(pid: int, quiet_mb: float = 1.0, timeout: float = 20.0) -> dict[str, float]:
    """Per-process PSS once the total has stopped moving by more than quiet_mb over a second."""
    last = pss_by_process_mb(pid)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        time.sleep(1.0)
        now = pss_by_process_mb(pid)
        if abs(sum(now.values()) - sum(last.values())) < quiet_mb:
            return now
        last = now
    return last


def capture_and_cancel(app):
    start_capture(app)
    overlay = overlay_window(app, 0)
    wait_until(lambda: on_screen(overlay), timeout=20, interval=0.01, message="the overlay on screen")
    app.invoke("cancel_capture", label="overlay-0")
    wait_until(lambda: not on_screen(overlay), timeout=20, interval=0.01, message="the overlay to leave")


def draw_and_copy(app, x, size):
    overlay = capture_whole_screen(app, x, size)
    draw_rectangle(app, size)
    press(x, "Control_L", "c")
    wait_until(lambda: not on_screen(overlay), timeout=30, interval=0.01, message="the overlay to leave")


def line(label: str, figures: dict[str, float], against: float | None = None) -> str:
    total = sum(figures.values())
    parts = ", ".join(f"{name} {mb:.1f}" for name, mb in sorted(figures.items()))
    text = f"{label:28} total {total:7.1f} MB ({parts})"
    if against is not None:
        text += f"; {total - against:+.1f} MB"
    return text


def measure(app, captures: int):
    pid = app.proc.pid
    w, h = screen_size()
    idle = settled(pid)
    idle_mb = sum(idle.values())
    print(f"screen {w}x{h}; PSS in MB")
    print(line("idle after start", idle) + f"; {idle_mb / IDLE_GOAL_MB:.2f} of the {IDLE_GOAL_MB} MB goal")
    capture_and_cancel(app)
    after_one = settled(pid)
    grew = sum(after_one.values()) - idle_mb
    print(line("after one capture ended", after_one, idle_mb)
          + f"; {grew / AFTER_CAPTURE_GOAL_MB:.2f} of the {AFTER_CAPTURE_GOAL_MB} MB goal")
    base_mb = sum(after_one.values())
    done, last = 0, after_one
    for step in range(1, STEPS + 1):
        target = captures * step // STEPS
        while done < target:
            capture_and_cancel(app)
            done += 1
        last = settled(pid)
        print(line(f"after {done} more captures", last, base_mb))
    growth = sum(last.values()) - base_mb
    print(f"growth over {done} captures: {growth:+.1f} MB; {growth / GROWTH_GOAL_MB:.2f} of the "
          f"{GROWTH_GOAL_MB} MB goal")


def soak(app, captures: int):
    """PSS after start, after one drawn and copied capture, and after 10, 50 and 100 (up to `captures`)."""
    pid = app.proc.pid
    size = screen_size()
    x = display.Display()
    try:
        idle = settled(pid)
        print(f"screen {size[0]}x{size[1]}; each capture: Ctrl+A, a rectangle, Ctrl+C; PSS in MB")
        print(line("idle after start", idle))
        done = 0
        for checkpoint in sorted({min(n, captures) for n in (1, 10, 50, 100)}):
            started = time.monotonic()
            while done < checkpoint:
                draw_and_copy(app, x, size)
                done += 1
            print(line(f"after {done} captures", settled(pid), sum(idle.values()))
                  + f" ({time.monotonic() - started:.0f} s)")
    finally:
        x.close()


def main() -> int:
    args = [a for a in sys.argv[1:] if a != "--draw-copy"]
    captures = int(args[0]) if args else (100 if "--draw-copy" in sys.argv else 300)
    if "--draw-copy" in sys.argv:
        return run_bench("memory", lambda app, _folder: soak(app, captures))
    return run_bench("memory", lambda app, _folder: measure(app, captures))


if __name__ == "__main__":
    sys.exit(main())
