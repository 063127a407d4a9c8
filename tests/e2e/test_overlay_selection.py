"""Picking a region on the frozen screen with real pointer and keys."""

from __future__ import annotations

import subprocess

import pytest

from capture_helpers import (DESKTOP, DETECT_HINT, dimmed, drag, freeze, rgb, status, wait_all_overlays_gone,
                             xdotool)
from harness import make_env, start_app, stop_app, wait_until
from screen import Screen

DESKTOP_RGB = rgb(DESKTOP)

# Where the page last saw the pointer, in physical pixels.
TRACK_POINTER_JS = """
    window.addEventListener("pointermove", (e) => {
        window.__pointerSeen = [e.clientX * devicePixelRatio, e.clientY * devicePixelRatio];
    }, true);
    return true;
"""


def pointer():
    out = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True, text=True).stdout
    fields = dict(line.split("=") for line in out.split())
    return int(fields["X"]), int(fields["Y"])


def close_to(a, b, tolerance=2):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


@pytest.fixture
def frozen(app, desktop):
    """A capture of the desktop fixture, the pointer away from its client window."""
    freeze(app)
    return app


def test_a_click_on_a_window_selects_exactly_its_frame(frozen):
    app = frozen
    windows = app.invoke("get_windows", label="overlay-0")["ok"]
    frame = next(w for w in windows if w["x"] <= 350 < w["x"] + w["w"] and w["y"] <= 250 < w["y"] + w["h"])
    xdotool("mousemove", "350", "250", "click", "1")
    wait_until(lambda: status(app)[0] == f"{frame['w']} × {frame['h']} px", message="the frame's size label")

    # Inside the frame the frozen picture shows undimmed; right outside it is dimmed.
    x, y, w, h = frame["x"], frame["y"], frame["w"], frame["h"]
    # Quarter points: the handles sit on the corners and the middles of the edges.
    # Below the frame lies the toolbar with its shadow.
    outside = [(x - 3, y + h // 4), (x + w + 3, y + h // 4), (x - 3, y + 3 * h // 4)]
    inside_body = (x + w // 2, y + h // 2)

    # The label changes with the drawing, but the canvas reaches the screen a frame later.
    def painted():
        with Screen() as screen:
            return (all(close_to(screen.pixel(*p), dimmed(DESKTOP_RGB)) for p in outside)
                    and screen.pixel(*inside_body) == (255, 255, 255))
    wait_until(painted, timeout=5, message="the frame shown clear (the client's white text area) and its outside dimmed")


def test_a_drag_selects_a_rectangle_and_labels_its_size(frozen):
    app = frozen
    drag((900, 500), (1250, 720))
    wait_until(lambda: status(app)[0] == "350 × 220 px", message="the size label")

    def painted():
        with Screen() as screen:
            return screen.pixel(1000, 600) == DESKTOP_RGB and close_to(screen.pixel(880, 600), dimmed(DESKTOP_RGB))
    wait_until(painted, timeout=5, message="the selection shown clear inside and dimmed outside")


@pytest.mark.parametrize("end", [(410, 701), (401, 740)], ids=["two-rows-high", "two-columns-wide"])
def test_a_drag_ending_under_three_pixels_returns_to_detect(frozen, end):
    app = frozen
    drag((900, 500), (1250, 720))
    wait_until(lambda: status(app)[0] == "350 × 220 px", message="a first selection")
    drag((400, 700), end)  # outside the box: past the click threshold, but too thin to keep
    wait_until(lambda: status(app) == ["", DETECT_HINT], message="the page back in detect")


def test_escape_closes_every_overlay(frozen):
    drag((900, 500), (1250, 720))
    xdotool("key", "Escape")
    wait_all_overlays_gone(frozen, 1)


@pytest.mark.parametrize("gdk_scale", ["1", "2"])
def test_w_a_s_d_move_the_real_pointer_by_one_image_pixel(tmp_path, gdk_scale):
    env = make_env(tmp_path)
    env["GDK_SCALE"] = gdk_scale
    app = start_app(env, tmp_path / "app.stderr")
    try:
        freeze(app, (700, 500))
        app.eval(TRACK_POINTER_JS, label="overlay-0")
        # A move the page sees; on an even physical pixel, which a scale of 2 can express in view pixels.
        xdotool("mousemove", "800", "600")
        wait_until(lambda: app.eval("return window.__pointerSeen ?? null", label="overlay-0") == [800, 600],
                   message="the page to see the pointer at (800, 600)")
        start_at = pointer()
        for key, (dx, dy) in [("d", (1, 0)), ("s", (1, 1)), ("a", (0, 1)), ("w", (0, 0)), ("D", (1, 0))]:
            xdotool("key", key)
            expected = (start_at[0] + dx, start_at[1] + dy)
            wait_until(lambda: pointer() == expected, message=f"the pointer at {expected} after {key}")
        xdotool("key", "Escape")
        wait_all_overlays_gone(app, 1)
    finally:
        assert stop_app(app) == 0
