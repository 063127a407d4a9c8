"""The real app's windows on sway with real input: a drag and Ctrl+C put the exact region on the clipboard,
Ctrl+T pins it on the top layer at the region, above a window raised later."""

from __future__ import annotations

import subprocess
from pathlib import Path

import pytest

from capture_helpers import DETECT_HINT, status
from harness import run_client, wait_until
from sway_harness import sway_outputs

REPO = Path(__file__).resolve().parents[2]
COLOUR_WINDOW = REPO / "tests" / "wayland_windows" / "colour_window.py"
# Layout and physical pixels are one at scale 1: the region in both.
START, END = (100, 100), (300, 250)
REGION = (START[0], START[1], END[0] - START[0], END[1] - START[1])


def swaymsg(*args: str):
    subprocess.run(["swaymsg", *args], check=True, capture_output=True, timeout=30)


SEEN_POINTER_JS = """
    if (!window.__seenPointer) addEventListener("pointermove", e => window.__seenPointer = [e.clientX, e.clientY], true);
    return window.__seenPointer || null;"""


def drag(app, pointer, start, end, steps=4):
    # The page must have the pointer before the press: the compositor tells it only with a move.
    def seen():
        pointer.move(start[0] + 1, start[1] + 1)
        pointer.move(*start)
        return app.eval(SEEN_POINTER_JS, label="overlay-0") == list(start)
    wait_until(seen, message="the overlay to see the pointer")
    pointer.button(True)
    for i in range(1, steps + 1):
        pointer.move(start[0] + (end[0] - start[0]) * i // steps, start[1] + (end[1] - start[1]) * i // steps)
    pointer.button(False)


def keys(*args: str):
    subprocess.run(["wtype", *args], check=True, timeout=30)


def grim_rgb(x: int, y: int, w: int, h: int) -> bytes:
    ppm = subprocess.run(["grim", "-g", f"{x},{y} {w}x{h}", "-t", "ppm", "-"], capture_output=True, check=True,
                         timeout=30).stdout
    magic, width, height, _max, pixels = ppm.split(maxsplit=4)
    assert (magic, int(width), int(height)) == (b"P6", w, h)
    return pixels


def pasted_rgb() -> tuple[int, int, bytes] | None:
    png = subprocess.run(["wl-paste", "-n", "-t", "image/png"], capture_output=True, timeout=30)
    if png.returncode != 0 or not png.stdout.startswith(b"\x89PNG"):
        return None
    size = subprocess.run(["identify", "-format", "%w %h", "png:-"], input=png.stdout, capture_output=True,
                          check=True).stdout.split()
    rgb = subprocess.run(["convert", "png:-", "-depth", "8", "rgb:-"], input=png.stdout, capture_output=True,
                         check=True).stdout
    return int(size[0]), int(size[1]), rgb


class ColourWindow:
    """A plain GTK client window of one colour, floating where asked."""

    def __init__(self, title: str, rgb: tuple[int, int, int], rect: tuple[int, int, int, int], tmp: Path):
        self.title = title
        self.proc = subprocess.Popen(["/usr/bin/python3", str(COLOUR_WINDOW), title, ",".join(map(str, rgb)),
                                      str(tmp / f"{title}.presses")])
        criteria = f'[title="{title}"]'
        wait_until(lambda: subprocess.run(["swaymsg", criteria, "floating", "enable"],
                                          capture_output=True).returncode == 0, message=f"{title} mapped")
        x, y, w, h = rect
        swaymsg(criteria, "resize", "set", str(w), str(h))
        swaymsg(criteria, "move", "absolute", "position", str(x), str(y))
        swaymsg(criteria, "focus")
        wait_until(lambda: grim_rgb(x + 5, y + 5, 1, 1) == bytes(rgb), message=f"{title} on screen")

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)


@pytest.fixture
def pointer(mouse):
    return mouse


@pytest.fixture
def desktop(tmp_path):
    """A coloured output with a window on it, so the region holds more than one colour."""
    swaymsg("output", "HEADLESS-1", "bg", "#336699", "solid_color")
    window = ColourWindow("desktop-window", (200, 40, 40), (150, 120, 100, 80), tmp_path)
    yield tmp_path
    window.close()
    swaymsg("output", "HEADLESS-1", "bg", "#000000", "solid_color")


def select_region(app, pointer):
    before = grim_rgb(*REGION)
    result = run_client(app.env, "capture")
    assert (result.returncode, result.stderr) == (0, ""), result.stderr
    for index in range(len(sway_outputs())):
        wait_until(lambda: status(app, f"overlay-{index}") == ["", DETECT_HINT], message=f"overlay-{index} in detect")
    drag(app, pointer, START, END)
    wait_until(lambda: status(app)[0] == f"{REGION[2]} × {REGION[3]} px", message="the selection")
    return before


def test_a_drag_and_ctrl_c_put_the_exact_region_on_the_clipboard(pointer, desktop, wayland_app):
    before = select_region(wayland_app, pointer)
    subprocess.run(["wl-copy", "--clear"], check=True)
    keys("-M", "ctrl", "c", "-m", "ctrl")
    pasted = wait_until(pasted_rgb, message="an image on the clipboard")
    assert pasted == (REGION[2], REGION[3], before)


def test_ctrl_t_pins_the_region_on_the_top_layer_above_a_window_raised_later(pointer, desktop, wayland_app):
    before = select_region(wayland_app, pointer)
    keys("-M", "ctrl", "t", "-m", "ctrl")
    x, y, w, h = REGION
    # The pin shows the region where it was; its edges may carry a shadow, so the inside is compared.
    inside = (x + 4, y + 4, w - 8, h - 8)
    row = 3 * REGION[2]
    expected = b"".join(before[(j + 4) * row + 12:(j + 4) * row + 12 + 3 * inside[2]] for j in range(inside[3]))
    wait_until(lambda: grim_rgb(*inside) == expected, message="the pin over the region")
    later = ColourWindow("raised-later", (30, 200, 30), (x - 40, y - 40, w + 80, h + 80), desktop)
    try:
        # Focused and raised, it is still below the pin.
        assert grim_rgb(*inside) == expected
    finally:
        later.close()
