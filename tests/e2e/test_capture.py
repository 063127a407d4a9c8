"""Freezing the screen on one monitor: overlays, frozen images, focus and frames on screen."""

from __future__ import annotations

import subprocess
import time

from Xlib import X, display

from capture_helpers import (
    FROZEN_DIGEST_JS,
    ROOT,
    client_window,
    dimmed,
    focused_window,
    freeze,
    on_screen,
    overlay_window,
    rgb,
    screen_digest,
    set_desktop,
    start_capture,
    status,
    wait_all_overlays_gone,
    xdotool,
)
from harness import SHIPPED_BINARY, observe_unchanged, wait_until
from pin_helpers import click_target
from screen import Screen


def test_capture_freezes_exactly_what_was_on_screen(app, desktop):
    pointer = (1900, 20)
    xdotool("mousemove", *map(str, pointer))
    before = screen_digest(*ROOT)
    corners = [(10, 10), (10, 1070), (1000, 40), (960, 540)]

    def shown():
        with Screen() as screen:
            return [screen.pixel(x, y) for x, y in corners]
    desktop_colours = shown()
    overlay = freeze(app, pointer)
    frozen = app.eval(FROZEN_DIGEST_JS, label="overlay-0")
    assert (frozen["w"], frozen["h"], frozen["alpha"]) == (1920, 1080, True)
    assert frozen["digest"] == before

    # The screen keeps showing the frozen image (dimmed until a region is chosen) while the
    # desktop changes underneath.
    frozen_colours = shown()
    assert all(s in (d, dimmed(d)) for s, d in zip(frozen_colours, desktop_colours)), (frozen_colours, desktop_colours)
    set_desktop("#00aa00")
    observe_unchanged(shown, frozen_colours, message="the frozen screen while the desktop changed")
    assert focused_window() == overlay

    # Escape reaches the overlay: the session ends and the overlay leaves the screen.
    xdotool("key", "Escape")
    wait_all_overlays_gone(app, 1)
    assert app.invoke("get_capture", label="overlay-0") == {"error": "캡처한 화면이 없습니다"}


def test_window_list_has_the_client_frame(app, desktop):
    freeze(app)
    windows = app.invoke("get_windows", label="overlay-0")["ok"]
    client = [w for w in windows if w["x"] <= 300 < w["x"] + w["w"] and w["y"] <= 200 < w["y"] + w["h"]]
    assert client, windows
    frame = client[0]
    # The visible frame holds the 400 x 200 client and adds only the window manager's border.
    assert frame["w"] >= 400 and frame["h"] >= 200 and frame["w"] < 440 and frame["h"] < 260, frame
    assert app.invoke("get_preselect", label="overlay-0") == {"ok": None}
    assert app.invoke("cancel_capture", label="overlay-0") == {"ok": None}


def test_ready_after_the_end_shows_nothing(app):
    overlay = freeze(app)
    assert app.invoke("cancel_capture", label="overlay-0") == {"ok": None}
    wait_all_overlays_gone(app, 1)
    assert app.invoke("overlay_ready", label="overlay-0") == {"ok": None}
    observe_unchanged(lambda: on_screen(overlay), False, message="the ended overlay off the screen")


def test_a_shown_overlay_never_shows_a_previous_capture_or_a_blank_frame(app):
    """Samples the screen as fast as X answers while a second capture appears."""
    points = [(10, 10), (960, 540), (1910, 1070), (100, 900), (1500, 100)]
    for old, new in [("#ff0000", "#0000ff"), ("#ffff00", "#00ffff")]:
        set_desktop(old)
        freeze(app)
        assert app.invoke("cancel_capture", label="overlay-0") == {"ok": None}
        wait_all_overlays_gone(app, 1)

        set_desktop(new)
        xdotool("mousemove", "1900", "20")  # the magnifier away from the points
        colour = rgb(new)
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
                if shown_at is None and rounds % 8 == 0 and on_screen(overlay):
                    shown_at = time.monotonic()
                if shown_at and time.monotonic() - shown_at > 0.5:
                    break
            client.wait(10)
        assert shown_at, "the overlay never appeared"
        assert seen <= expected, f"frames other than the new frozen screen: {seen - expected}"
        assert app.invoke("cancel_capture", label="overlay-0") == {"ok": None}


def test_the_keyboard_goes_back_to_the_window_that_had_it(app):
    with client_window("400x200+300+200", "typing here") as window:
        subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], check=False)
        wait_until(lambda: focused_window() == window, message="the client window to have the keys")
        overlay = freeze(app)
        assert focused_window() == overlay
        xdotool("key", "Escape")
        wait_until(lambda: focused_window() == window, message="the keys back with the client window")


# Holds the overlay page busy for a while when the next capture starts, so the time between "frozen" and
# "interactive" is long enough to act in.
BUSY_PAGE_JS = """
    const stop = window.__veltrox.listen("capture:start", () => {
        stop();
        const until = Date.now() + 1500;
        while (Date.now() < until) {}
    });
    return true;
"""


def curtain_up() -> bool:
    """Whether the screen is frozen by a window of the display server's own copy (no page in it yet)."""
    d = display.Display()
    try:
        for child in d.screen().root.query_tree().children:
            attributes = child.get_attributes()
            geometry = child.get_geometry()
            if (attributes.map_state == X.IsViewable and attributes.override_redirect
                    and (geometry.x, geometry.y, geometry.width, geometry.height) == ROOT
                    and child.get_full_property(d.intern_atom("_VELTROX_LABEL"), X.AnyPropertyType) is None):
                return True
        return False
    finally:
        d.close()


def test_the_screen_freezes_before_the_page_and_a_click_meanwhile_reaches_no_window(app):
    with click_target((200, 200, 300, 200)) as target:
        app.eval(BUSY_PAGE_JS, label="overlay-0")
        start_capture(app)
        wait_until(curtain_up, interval=0, message="the frozen copy on screen before the page")
        xdotool("mousemove", "300", "300", "click", "1")
        overlay = overlay_window(app, 0)
        wait_until(lambda: on_screen(overlay), message="the overlay taking over")
        assert target.count() == 0, "the click went through to the window below"
        xdotool("key", "Escape")
        wait_all_overlays_gone(app, 1)


def test_a_drag_begun_on_the_frozen_screen_is_the_overlay_selection(app):
    xdotool("mousemove", "400", "300")
    app.eval(BUSY_PAGE_JS, label="overlay-0")
    start_capture(app)
    wait_until(curtain_up, interval=0, message="the frozen copy on screen before the page")
    xdotool("mousedown", "1", "mousemove", "500", "360")
    overlay = overlay_window(app, 0)
    wait_until(lambda: on_screen(overlay) and not curtain_up(), message="the overlay taking over")
    xdotool("mousemove", "600", "420", "mouseup", "1")
    wait_until(lambda: status(app)[0] == "200 × 120 px", message="the selection dragged from the press")
    xdotool("key", "Escape", "key", "Escape")
    wait_all_overlays_gone(app, 1)


def test_escape_on_the_frozen_screen_cancels_at_once(app):
    app.eval(BUSY_PAGE_JS, label="overlay-0")
    start_capture(app)
    wait_until(curtain_up, interval=0, message="the frozen copy on screen before the page")
    xdotool("key", "Escape")
    wait_until(lambda: not curtain_up(), timeout=1, message="the frozen screen gone")
    wait_all_overlays_gone(app, 1)
