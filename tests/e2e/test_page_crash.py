"""A web process that dies, as a crash or an out-of-memory kill would end it: the screen is never left
frozen or the keyboard held, and the next capture, pin and settings page work again."""

from __future__ import annotations

from Xlib import X, display

from capture_helpers import DESKTOP, freeze, on_screen, overlay_closed, set_desktop, xdotool
from harness import wait_until
from pin_helpers import pin_region, rgb_of, wait_pixels
from scroll_helpers import STEP, clear_clipboard, scroll_capture, statuses, target, wait_result
from web_process import kill_web_process, web_process


def keyboard_free() -> bool:
    """Whether another client can take the keyboard, as it cannot while the app holds it."""
    d = display.Display()
    try:
        status = d.screen().root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime)
        d.ungrab_keyboard(X.CurrentTime)
        d.sync()
        return status == X.GrabSuccess
    finally:
        d.close()


def test_a_dead_web_process_during_a_capture_frees_the_screen_and_the_next_capture_works(app):
    set_desktop(DESKTOP)
    overlay = freeze(app)
    assert not keyboard_free()
    dead = kill_web_process(app)
    wait_until(lambda: not on_screen(overlay) and keyboard_free(), message="the overlay gone and the keyboard free")
    line = app.wait_for_line("web pages lost (")
    assert "reloading them" in line
    wait_until(lambda: web_process(app) not in (None, dead), message="a new web process")

    freeze(app)
    xdotool("key", "Escape")
    wait_until(lambda: overlay_closed(app), message="Escape to close the overlay")
    assert app.eval("return document.readyState", label="main") == "complete"


PICTURE_DRAWN_JS = """
    const canvas = document.querySelector("canvas");
    if (!canvas || canvas.width === 0) return false;
    return canvas.getContext("2d").getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data[3] === 255;
"""


def test_a_pin_shows_its_picture_again_after_the_web_process_died(app):
    region = (400, 300, 160, 90)
    set_desktop("#a05020")
    picture = rgb_of(region)
    label, _window = pin_region(app, region)
    set_desktop(DESKTOP)
    wait_pixels(region, picture, "the pin over the changed desktop")
    dead = kill_web_process(app)
    app.wait_for_line("web pages lost (")
    wait_until(lambda: web_process(app) not in (None, dead), message="a new web process")
    # The reloaded page fetched the picture from the core again and drew it.
    wait_until(lambda: app.eval(PICTURE_DRAWN_JS, label=label), message="the reloaded pin page drawn")
    wait_pixels(region, picture, "the pin's picture on screen")


CONTROL_TITLE_JS = 'return document.querySelector(".scroll-title")?.textContent ?? null;'


def test_a_scroll_capture_goes_on_after_the_web_process_died(app, tmp_path):
    region = (400, 200, 600, 500)
    clear_clipboard()
    with target("600x500+400+200") as window:
        scroll_capture(app, region)
        app.invoke("set_scroll_auto", {"enabled": False}, label="scroll-ctl")
        wait_until(lambda: statuses(app) and "자동=false" in app.stderr_lines()[-1], message="manual mode")
        start = window.offset
        xdotool("mousemove", str(region[0] + 100), str(region[1] + 100))
        xdotool("click", "5", "click", "5")
        wait_until(lambda: window.offset == start + 2 * STEP and statuses(app)[-1] == "unchanged",
                   message="two clicks scrolled and stitched")
        dead = kill_web_process(app)
        app.wait_for_line("web pages lost (")
        wait_until(lambda: web_process(app) not in (None, dead), message="a new web process")
        # The reloaded control page shows the running capture again, not a fresh one at 0px.
        height = region[3] + window.offset
        wait_until(lambda: app.eval(CONTROL_TITLE_JS, label="scroll-ctl") == f"스크롤 캡처 · {height}px",
                   message="the reloaded control page showing the height so far")
        app.invoke("finish_scroll_capture", label="scroll-ctl")
        picture, _label = wait_result(app, tmp_path, set())
    assert (picture.get_width(), picture.get_height()) == (region[2], height)
