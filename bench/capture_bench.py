"""Capture speed as a user sees it: from the request (`veltrox capture`, or the F1 hotkey through XTest)
to the screen frozen, and to the overlay interactive; and the raw grab of the root, the floor.

The desktop animates (bench/desktop_animator.py repaints a few squares every ~2 ms) and another
connection reads those pixels as fast as the X server answers:
- frozen: from the first read at which the screen no longer follows the animation (it keeps
  showing one frame although the animator has painted the next, or shows the dimmed overlay);
- interactive: the later of the first dimmed read and the first pointer motion (sent through XTest
  every few ms) that the overlay page's handler saw.

Run on a display of the size to measure:
  scripts/with-display.sh /usr/bin/python3 bench/capture_bench.py [reps]
  VELTROX_SCREEN=3840x2160x24 scripts/with-display.sh /usr/bin/python3 bench/capture_bench.py [reps]
VELTROX_BUILD_DIR picks the build measured. Prints medians, 95th percentiles and ratios to the goals;
never passes or fails.
"""

from __future__ import annotations

import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

from Xlib import X, XK, display
from Xlib.ext import xtest

from bench_app import run_bench, screen_size
from desktop_animator import colour_of, frame_of, read_log
from shm_grab import time_root_grabs
from stats import p95

from capture_helpers import client_window, dimmed, on_screen, overlay_window  # noqa: E402
from harness import SHIPPED_BINARY, wait_until  # noqa: E402
from screen import Screen  # noqa: E402

# Goals in ms by screen height: (frozen, interactive).
GOALS = {1080: (50, 95), 2160: (75, 145)}
WARM_UP = 2
# How long the screen must stay dimmed and still before a capture counts as settled.
SETTLED_S = 0.4
PROBE_EVERY_S = 0.004

# Marks, in the overlay page's clock (ms since the epoch), when pointer input reaches the page, and its
# share of the work: capture:start arriving to overlay_ready leaving.
WATCH_PAGE = """
    window.__benchInput = [];
    window.__benchMarks = [];
    window.addEventListener("pointermove", () => window.__benchInput.push(performance.timeOrigin + performance.now()),
                            true);
    const send = window.fetch;
    window.fetch = (url, init) => {
        if (String(url).endsWith("/overlay_ready")) window.__benchMarks.push(["ready", performance.now()]);
        return send(url, init);
    };
    window.__veltrox.listen("capture:start", () => window.__benchMarks.push(["start", performance.now()]));
    return true;
"""
TAKE_MARKS = """
    const taken = { input: window.__benchInput, marks: window.__benchMarks };
    window.__benchInput = [];
    window.__benchMarks = [];
    return taken;
"""


def run_capture_command(app, _x):
    return subprocess.Popen([str(SHIPPED_BINARY), "capture"], env=app.env)


def press_capture_key(_app, x):
    code = x.keysym_to_keycode(XK.string_to_keysym("F1"))
    xtest.fake_input(x, X.KeyPress, code)
    xtest.fake_input(x, X.KeyRelease, code)
    x.flush()
    return None


TRIGGERS = [("capture command", run_capture_command), ("hotkey F1", press_capture_key)]


@dataclass
class Reading:
    frozen_ms: float | None
    dimmed_ms: float | None
    input_ms: float | None
    foreign: int  # reads that were neither desktop frames nor dimmed

    @property
    def interactive_ms(self) -> float | None:
        if self.dimmed_ms is None or self.input_ms is None:
            return None
        return max(self.dimmed_ms, self.input_ms)


def is_dimmed(colour) -> bool:
    # The overlay's dimming rounds a little differently from ours; full blue is never dimmed.
    return abs(colour[2] - dimmed(colour_of(0))[2]) <= 2


def is_dimmed_from(colour, frame: int) -> bool:
    return all(abs(a - b) <= 2 for a, b in zip(colour, dimmed(colour_of(frame))))


def kind_of(sample) -> str:
    """"live" (a desktop frame, or points mid-repaint), "dimmed", or "foreign" for anything else."""
    colours = sample[1]
    if all(is_dimmed(c) for c in colours):
        return "dimmed"
    return "live" if all(frame_of(c) is not None for c in colours) else "foreign"


def read_screen(samples, request_t: float, frames: list[tuple[int, float]]) -> tuple[float | None, float | None, int]:
    """(frozen, first dimmed) in ms after the request, from reads (time, colours of the points) taken after it.

    The settled tail shows one frame, undimmed (the selection covers it) or dimmed, point by point
    (the dimming may reach the points one paint after another); it starts where the screen stopped
    following the animation.
    """
    foreign = sum(1 for s in samples if kind_of(s) == "foreign")
    start, still, dim = len(samples), None, None

    def settled(colour) -> bool:
        nonlocal still, dim
        if is_dimmed(colour):
            if dim not in (None, colour) or (still is not None and not is_dimmed_from(colour, still)):
                return False
            dim = colour
            return True
        frame = frame_of(colour)
        if frame is None or still not in (None, frame) or (dim is not None and not is_dimmed_from(dim, frame)):
            return False
        still = frame
        return True

    while start > 0:
        colours = samples[start - 1][1]
        if not all(settled(colour) for colour in colours):
            break
        start -= 1
    tail = samples[start:]
    if dim is None:
        return None, None, foreign
    frozen_t = tail[0][0]
    if still is not None:
        # Reads of that frame before the animator drew the next one only show a live desktop.
        painted = [t for frame, t in frames if t >= request_t and frame == (still + 1) & 0xFFFF]
        if painted:
            frozen_t = next(t for t, c in tail if t >= painted[0] or is_dimmed(c[0]))
    dimmed_t = next(t for t, c in tail if is_dimmed(c[0]))
    return (frozen_t - request_t) * 1000, (dimmed_t - request_t) * 1000, foreign


def sample_until_settled(screen: Screen, probe, points, pointer, deadline_s: float):
    """Reads the points until SETTLED_S after they first showed dimmed, sending a pointer motion every few ms."""
    samples = []
    start = time.monotonic()
    last_probe, dimmed_at, step = 0.0, None, 0
    while True:
        now = time.monotonic()
        if now - last_probe >= PROBE_EVERY_S:
            step ^= 1
            xtest.fake_input(probe, X.MotionNotify, x=pointer[0] + step, y=pointer[1])
            probe.flush()
            last_probe = now
        sample = (now, tuple(screen.pixel(x, y) for x, y in points))
        samples.append(sample)
        if dimmed_at is None and kind_of(sample) == "dimmed":
            dimmed_at = now
        if (dimmed_at is not None and now - dimmed_at >= SETTLED_S) or now - start > deadline_s:
            return samples


def capture_once(app, trigger, probe, screen, points, pointer, animator_log) -> tuple[Reading, float | None]:
    offset = time.time() - time.monotonic()  # page marks are in the epoch clock
    request_t = time.monotonic()
    client = trigger(app, probe)
    samples = sample_until_settled(screen, probe, points, pointer, deadline_s=8)
    if client is not None:
        client.wait(30)
    frozen, dimmed_ms, foreign = read_screen(samples, request_t, read_log(animator_log))
    overlay = overlay_window(app, 0)
    app.invoke("cancel_capture", label="overlay-0")
    wait_until(lambda: not on_screen(overlay), timeout=10, interval=0.01, message="the overlay to leave")
    taken = app.eval(TAKE_MARKS, label="overlay-0")
    inputs = [mark / 1000 - offset for mark in taken["input"] if mark / 1000 - offset >= request_t]
    input_ms = (inputs[0] - request_t) * 1000 if inputs else None
    starts = [t for kind, t in taken["marks"] if kind == "start"]
    readies = [t for kind, t in taken["marks"] if kind == "ready"]
    page_share = readies[-1] - starts[-1] if starts and readies else None
    return Reading(frozen, dimmed_ms, input_ms, foreign), page_share


def row(name: str, values: list[float], goal: float | None = None) -> str:
    if not values:
        return f"{name:44} {'-':>8} {'-':>8}"
    median = statistics.median(values)
    line = f"{name:44} {median:8.1f} {p95(values):8.1f}"
    if goal:
        line += f" {median / goal:8.2f} (goal {goal} ms)"
    return line


def measure(app, reps: int):
    w, h = screen_size()
    goal_frozen, goal_interactive = GOALS[min(GOALS, key=lambda height: abs(height - h))]
    points = [(w // 4, h // 4), (3 * w // 4, h // 4), (w // 4, 3 * h // 4), (3 * w // 4, 3 * h // 4)]
    app.eval(WATCH_PAGE, label="overlay-0")
    readings = {name: [] for name, _ in TRIGGERS}
    page_shares = []
    with tempfile.TemporaryDirectory() as scratch:
        log = str(Path(scratch) / "frames")
        animator = subprocess.Popen([sys.executable, str(Path(__file__).with_name("desktop_animator.py")), log,
                                     *(f"{x},{y}" for x, y in points)])
        probe = display.Display()
        # Over the bare desktop the overlay would offer the whole screen, undimmed: the pointer rests on a window.
        note = f"160x60+{w - 260}+{h // 2 - 30}"
        pointer = (w - 180, h // 2)
        try:
            with client_window(note, "bench"), Screen() as screen:
                xtest.fake_input(probe, X.MotionNotify, x=pointer[0], y=pointer[1])
                probe.sync()
                wait_until(lambda: len({frame_of(screen.pixel(*points[0])) for _ in range(50)}) > 2,
                           message="the desktop to animate at the sampled points")
                for i in range(reps + WARM_UP):
                    # Alternating, so both kinds meet the same state of the machine.
                    for name, trigger in TRIGGERS:
                        reading, share = capture_once(app, trigger, probe, screen, points, pointer, log)
                        if i >= WARM_UP:
                            readings[name].append(reading)
                            if share is not None:
                                page_shares.append(share)
                        time.sleep(0.3)
        finally:
            probe.close()
            animator.kill()
            animator.wait(10)
    grabs = time_root_grabs(reps + WARM_UP)[WARM_UP:]

    print(f"screen {w}x{h}, {reps} captures of each kind (times in ms)")
    print(f"{'case':44} {'median':>8} {'p95':>8} {'/ goal':>8}")
    for name, taken in readings.items():
        print(row(f"{name} -> frozen", [r.frozen_ms for r in taken if r.frozen_ms is not None], goal_frozen))
        print(row(f"{name} -> interactive", [r.interactive_ms for r in taken if r.interactive_ms is not None],
                  goal_interactive))
        print(row(f"  {name} -> dimmed on screen", [r.dimmed_ms for r in taken if r.dimmed_ms is not None]))
        print(row(f"  {name} -> first input in the page", [r.input_ms for r in taken if r.input_ms is not None]))
        missed = sum(1 for r in taken if r.frozen_ms is None or r.interactive_ms is None)
        foreign = sum(r.foreign for r in taken)
        if missed or foreign:
            print(f"  {name}: {missed} captures without a settled screen or input; "
                  f"{foreign} reads neither one desktop frame nor all dimmed")
    print(row("page: capture:start to overlay_ready", page_shares))
    print(row("XShmGetImage of the root", grabs))
    print("(the command includes starting the command-line client; reads of the screen run back to back)")


def main() -> int:
    reps = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    return run_bench("capture", lambda app, _folder: measure(app, reps))


if __name__ == "__main__":
    sys.exit(main())
