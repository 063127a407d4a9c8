"""Freezing three monitors, one left of the primary (negative coordinates).

Runs only on the display scripts/with-monitors.sh makes (VELTROX_MONITORS=3).
"""

from __future__ import annotations

import os
import subprocess

import pytest

from capture_helpers import (
    FROZEN_DIGEST_JS,
    client_window,
    drag,
    focused_window,
    overlay_window,
    screen_digest,
    set_desktop,
    start_capture,
    status,
    wait_all_overlays_gone,
    xdotool,
)
from harness import find_windows_by_label, make_env, start_app, stop_app, wait_until, window_rect
from pin_helpers import wait_new_pin

pytestmark = pytest.mark.skipif(os.environ.get("VELTROX_MONITORS") != "3",
                                reason="needs the three-monitor display of scripts/with-monitors.sh")

# Root-window rectangles of the monitors; the primary sits at root x 1280.
LEFT, PRIMARY, RIGHT = (0, 0, 1280, 1024), (1280, 0, 1920, 1080), (3200, 0, 1280, 720)


def overlays_by_rect(app, count):
    rects = {}
    for i in range(count):
        window = overlay_window(app, i)
        rects[window_rect(window)] = i
    return rects


def wait_overlays_on(app, monitors):
    return wait_until(lambda: (found := overlays_by_rect(app, len(monitors))) and set(found) == set(monitors)
                      and found, message=f"overlays on {monitors}")


@pytest.fixture
def spanning_window():
    """A client window straddling the left and the primary monitor."""
    set_desktop("#884422")
    with client_window("400x200+1100+300", "spanning"):
        yield


def test_each_monitor_gets_its_overlay_frozen_image_and_windows(app, spanning_window):
    xdotool("mousemove", "100", "100")  # on the left monitor
    digests = {m: screen_digest(*m) for m in (LEFT, PRIMARY, RIGHT)}
    start_capture(app)
    by_rect = wait_overlays_on(app, [LEFT, PRIMARY, RIGHT])

    for rect, index in by_rect.items():
        frozen = app.eval(FROZEN_DIGEST_JS, label=f"overlay-{index}")
        assert (frozen["w"], frozen["h"]) == rect[2:], rect
        assert frozen["digest"] == digests[rect], f"overlay-{index} froze something else than {rect}"

    # Only the overlay under the pointer holds the keyboard.
    left_overlay = overlay_window(app, by_rect[LEFT])
    wait_until(lambda: focused_window() == left_overlay, message="the left overlay to have the focus")

    # A page can take the keyboard for its own window (the pointer entered it).
    primary_label = f"overlay-{by_rect[PRIMARY]}"
    assert app.eval("await window.__veltrox.focusSelf(); return true", label=primary_label) is True
    primary_overlay = overlay_window(app, by_rect[PRIMARY])
    wait_until(lambda: focused_window() == primary_overlay, message="the primary overlay to take the focus")

    # The straddling window is on both lists, clipped to each monitor and monitor-local.
    left = app.invoke("get_windows", label=f"overlay-{by_rect[LEFT]}")["ok"]
    primary = app.invoke("get_windows", label=f"overlay-{by_rect[PRIMARY]}")["ok"]
    right = app.invoke("get_windows", label=f"overlay-{by_rect[RIGHT]}")["ok"]
    on_left = [w for w in left if w["x"] + w["w"] == 1280 and w["x"] <= 1100]
    on_primary = [w for w in primary if w["x"] == 0 and 200 <= w["w"] < 260]
    assert on_left and on_primary, (left, primary)
    assert on_left[0]["y"] == on_primary[0]["y"] and on_left[0]["h"] == on_primary[0]["h"]
    assert on_left[0]["w"] + on_primary[0]["w"] >= 400
    assert right == []

    xdotool("key", "Escape")
    wait_all_overlays_gone(app, 3)


def test_a_removed_monitor_loses_its_overlay_and_the_rest_move(app):
    start_capture(app)
    wait_overlays_on(app, [LEFT, PRIMARY, RIGHT])
    assert app.invoke("cancel_capture", label="overlay-0") == {"ok": None}
    subprocess.run(["xrandr", "--output", "DUMMY2", "--off"], check=True)
    try:
        wait_until(lambda: len(subprocess.run(["xrandr", "--listmonitors"], capture_output=True,
                                              text=True).stdout.splitlines()) == 3, message="two monitors")
        start_capture(app)
        wait_overlays_on(app, [LEFT, PRIMARY])
        wait_until(lambda: not find_windows_by_label("overlay-2", app.proc.pid),
                   message="overlay-2 to be destroyed")
        assert app.invoke("cancel_capture", label="overlay-0") == {"ok": None}
    finally:
        subprocess.run(["xrandr", "--output", "DUMMY2", "--mode", "1280x720", "--pos", "3200x0"], check=True)


def test_scale_factor_two_still_covers_each_monitor_in_physical_pixels(tmp_path):
    env = make_env(tmp_path)
    env["GDK_SCALE"] = "2"
    app = start_app(env, tmp_path / "scaled.stderr")
    try:
        start_capture(app)
        by_rect = wait_overlays_on(app, [LEFT, PRIMARY, RIGHT])
        frozen = app.eval(FROZEN_DIGEST_JS, label=f"overlay-{by_rect[PRIMARY]}")
        assert (frozen["w"], frozen["h"]) == (1920, 1080)
        assert app.eval("return devicePixelRatio", label=f"overlay-{by_rect[PRIMARY]}") == 2
        assert app.invoke("cancel_capture", label="overlay-0") == {"ok": None}
        wait_all_overlays_gone(app, 3)
    finally:
        assert stop_app(app) == 0


def test_starting_a_selection_on_one_monitor_clears_the_other(app):
    start_capture(app)
    by_rect = wait_overlays_on(app, [LEFT, PRIMARY, RIGHT])
    left, primary = f"overlay-{by_rect[LEFT]}", f"overlay-{by_rect[PRIMARY]}"
    drag((100, 100), (400, 300))  # root coordinates: on the left monitor
    wait_until(lambda: status(app, left)[0] == "300 × 200 px", message="a selection on the left monitor")
    drag((1400, 100), (1600, 250))  # on the primary
    wait_until(lambda: status(app, primary)[0] == "200 × 150 px", message="a selection on the primary")
    wait_until(lambda: status(app, left)[0] == "", message="the left selection to be cleared")
    xdotool("key", "Escape")
    wait_all_overlays_gone(app, 3)


def test_a_pin_made_left_of_the_primary_lands_over_its_region(app):
    set_desktop("#884422")
    xdotool("mousemove", "100", "100")
    start_capture(app)
    by_rect = wait_overlays_on(app, [LEFT, PRIMARY, RIGHT])
    left = f"overlay-{by_rect[LEFT]}"
    drag((200, 150), (500, 350))
    wait_until(lambda: status(app, left)[0] == "300 × 200 px", message="a selection on the left monitor")
    xdotool("key", "ctrl+t")
    wait_all_overlays_gone(app, 3)
    label, window = wait_new_pin(app, set())
    assert window_rect(window) == (200, 150, 300, 200)
    # The page that asks goes with its window, so the answer may never reach it.
    app.invoke("delete_pin", label=label)
    wait_until(lambda: not find_windows_by_label(label, app.proc.pid), message="the pin deleted")
