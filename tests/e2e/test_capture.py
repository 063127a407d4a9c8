"""Freezing the screen on one monitor: overlays, frozen images, focus and frames on screen."""

from __future__ import annotations

import subprocess
import time

import pytest

from capture_helpers import (
    client_window,
    FROZEN_DIGEST_JS,
    focused_window,
    on_screen,
    overlay_window,
    screen_digest,
    start_capture,
    wait_all_overlays_gone,
    wait_overlay_at,
)
from harness import SHIPPED_BINARY
from screen import Screen, set_desktop, window_rect

ROOT = (0, 0, 1920, 1080)


@pytest.fixture
def desktop():
    """A known desktop: a solid root and one ordinary client window."""
    set_desktop("#336699")
    with client_window("400x200+300+200", "frozen"):
        yield


def dimmed(colour):
    return tuple(round(c * 0.45) for c in colour)


def test_capture_freezes_exactly_what_was_on_screen(app, desktop):
    subprocess.run(["xdotool", "mousemove", "1900", "20"], check=True)
    before = screen_digest(*ROOT)
    corners = [(10, 10), (10, 1070), (1000, 40), (960, 540)]
    with Screen() as screen:
        desktop_colours = [screen.pixel(x, y) for x, y in corners]
    start_capture(app)
    overlay = wait_overlay_at(app, 0, ROOT)
    frozen = app.eval(FROZEN_DIGEST_JS, label="overlay-0")
    assert (frozen["w"], frozen["h"], frozen["alpha"]) == (1920, 1080, True)
    assert frozen["digest"] == before

    # The screen keeps showing the frozen image (dimmed until a region is chosen) while the
    # desktop changes underneath.
    set_desktop("#00aa00")
    time.sleep(0.2)
    with Screen() as screen:
        shown = [screen.pixel(x, y) for x, y in corners]
    assert all(s in (d, dimmed(d)) for s, d in zip(shown, desktop_colours)), (shown, desktop_colours)
    assert focused_window() == overlay

    # Escape reaches the overlay: the session ends and the overlay leaves the screen.
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    wait_all_overlays_gone(app, 1)
    assert app.invoke("get_capture", label="overlay-0") == {"error": "캡처한 화면이 없습니다"}


def test_window_list_has_the_client_frame(app, desktop):
    start_capture(app)
    wait_overlay_at(app, 0, ROOT)
    windows = app.invoke("get_windows", label="overlay-0")["ok"]
    client = [w for w in windows if w["x"] <= 300 < w["x"] + w["w"] and w["y"] <= 200 < w["y"] + w["h"]]
    assert client, windows
    frame = client[0]
    # The visible frame holds the 400 x 200 client and adds only the window manager's border.
    assert frame["w"] >= 400 and frame["h"] >= 200 and frame["w"] < 440 and frame["h"] < 260, frame
    assert app.invoke("get_preselect", label="overlay-0") == {"ok": None}
    assert app.invoke("cancel_capture", label="overlay-0") == {"ok": None}


def test_ready_after_the_end_shows_nothing(app):
    start_capture(app)
    overlay = wait_overlay_at(app, 0, ROOT)
    assert app.invoke("cancel_capture", label="overlay-0") == {"ok": None}
    wait_all_overlays_gone(app, 1)
    assert app.invoke("overlay_ready", label="overlay-0") == {"ok": None}
    time.sleep(0.3)
    assert not on_screen(window_rect(overlay))


def test_a_shown_overlay_never_shows_a_previous_capture_or_a_blank_frame(app):
    """Samples the screen as fast as X answers while a second capture appears."""
    points = [(10, 10), (960, 540), (1910, 1070), (100, 900), (1500, 100)]
    for old, new in [("#ff0000", "#0000ff"), ("#ffff00", "#00ffff")]:
        set_desktop(old)
        start_capture(app)
        wait_overlay_at(app, 0, ROOT)
        assert app.invoke("cancel_capture", label="overlay-0") == {"ok": None}
        wait_all_overlays_gone(app, 1)

        set_desktop(new)
        subprocess.run(["xdotool", "mousemove", "1900", "20"], check=True)  # the magnifier away from the points
        colour = tuple(int(new[i:i + 2], 16) for i in (1, 3, 5))
        expected = {colour, dimmed(colour)}
        seen = set()
        overlay = overlay_window(app, 0)
        with Screen() as screen:
            client = subprocess.Popen([str(SHIPPED_BINARY), "capture"], env=app.env)
            deadline = time.monotonic() + 3
            shown_at = None
            rounds = 0
            while time.monotonic() < deadline:
                seen.update(screen.pixel(x, y) for x, y in points)
                rounds += 1
                # Asking the geometry is slow; the pixels are what must be sampled fast.
                if shown_at is None and rounds % 8 == 0 and on_screen(window_rect(overlay)):
                    shown_at = time.monotonic()
                if shown_at and time.monotonic() - shown_at > 0.5:
                    break
            client.wait(10)
        assert shown_at, "the overlay never appeared"
        assert seen <= expected, f"frames other than the new frozen screen: {seen - expected}"
        assert app.invoke("cancel_capture", label="overlay-0") == {"ok": None}
