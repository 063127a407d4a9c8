"""Pins of the real app under openbox: made from a selection, moved, zoomed, turned, faded, clicked through,
closed and restored from the tray, and reopened in the editor."""

from __future__ import annotations

import subprocess

import pytest
from Xlib import X, display

from capture_helpers import DESKTOP, client_window, overlay_closed, set_desktop, status, xdotool
from harness import make_env, observe_unchanged, start_app, stop_app, wait_until, window_rect
from pin_helpers import (
    click_target,
    close_all_pins,
    compositor,
    mirrored,
    pin_labels,
    pin_region,
    rgb_of,
    shown_pins,
    turned_clockwise,
    wait_new_pin,
    wait_pixels,
    wait_rect,
)
from tray_menu import running_watcher, tray_menu_of

REGION = (300, 200, 120, 80)
RESTORE = "닫은 고정 창 복구"


@pytest.fixture(scope="module")
def pins_app(tmp_path_factory):
    """One app for the module, started while a tray watcher runs; each test leaves no pin behind."""
    root = tmp_path_factory.mktemp("pins-app")
    with running_watcher():
        app = start_app(make_env(root), root / "app.stderr")
        yield app
        assert stop_app(app) == 0, app.stderr()


@pytest.fixture
def app(pins_app):
    yield pins_app
    close_all_pins(pins_app)


@pytest.fixture
def painted():
    """A desktop whose pixels differ from their neighbours, so a shifted or turned picture cannot pass."""
    subprocess.run(["xsetroot", "-mod", "7", "5", "-fg", "#ff8000", "-bg", "#0040c0"], check=True)
    yield
    set_desktop(DESKTOP)


def test_a_pin_covers_its_region_exactly_stays_above_and_follows_a_drag(app, painted):
    picture = rgb_of(REGION)
    label, window = pin_region(app, REGION)
    assert window_rect(window) == REGION
    # The desktop changes underneath; the pin keeps showing what was selected.
    set_desktop("#20c040")
    wait_pixels(REGION, picture, "the pinned picture over its region")
    with client_window("300x200+250+150", "raised later"):
        subprocess.run(["xdotool", "search", "--name", "raised later", "windowraise"], check=False)
        assert rgb_of(REGION) == picture, "a window raised after the pin stays below it"

    x, y, w, h = REGION
    xdotool("mousemove", str(x + 30), str(y + 30), "mousedown", "1")
    for step in range(1, 7):
        xdotool("mousemove", str(x + 30 + 20 * step), str(y + 30 + 10 * step))
    xdotool("mouseup", "1")
    moved = (x + 120, y + 60, w, h)
    wait_rect(window, moved, "the pin dragged by (120, 60)")
    wait_pixels(moved, picture, "the picture moved with the pin")
    assert set(shown_pins(app)) == {label}


def pointer_grabbed_elsewhere() -> bool:
    """True while another client (the window manager's move) holds the pointer."""
    d = display.Display()
    try:
        answer = d.screen().root.grab_pointer(False, X.ButtonPressMask, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE, X.CurrentTime)
        d.ungrab_pointer(X.CurrentTime)
        d.sync()
        return answer != X.GrabSuccess
    finally:
        d.close()


def test_an_instant_drag_ends_with_its_release(app):
    _label, window = pin_region(app, REGION)
    x, y, w, h = REGION
    xdotool("mousemove", str(x + 30), str(y + 30))
    # Press, move and release reach the server before the pin has read the press.
    xdotool("mousedown", "1", "mousemove_relative", "30", "0", "mouseup", "1")
    moved = (x + 30, y, w, h)
    wait_rect(window, moved, "the pin moved by the instant drag")
    xdotool("mousemove_relative", "50", "40")
    observe_unchanged(lambda: window_rect(window), moved, duration=1.0, message="the pin after its button came up")
    assert not pointer_grabbed_elsewhere(), "the pointer is free once the button is up"


def test_the_wheel_zooms_around_the_pointer(app, painted):
    _label, window = pin_region(app, REGION)
    x, y, w, h = REGION
    ax, ay = x + 90, y + 20  # three quarters across, a quarter down
    xdotool("mousemove", str(ax), str(ay), "click", "4")
    wait_until(lambda: window_rect(window)[2] > w, message="the pin zoomed in")
    nx, ny, nw, nh = window_rect(window)
    assert nh > h and abs(nw / nh - w / h) < 0.03
    # The anchor keeps its place in the picture, to a pixel.
    assert abs((ax - nx) / nw - (ax - x) / w) * nw <= 1
    assert abs((ay - ny) / nh - (ay - y) / h) * nh <= 1


def test_keys_turn_and_mirror_the_picture(app, painted):
    picture = rgb_of(REGION)
    _label, window = pin_region(app, REGION)
    x, y, w, h = REGION
    centre = (x + w // 2, y + h // 2)
    xdotool("mousemove", *map(str, centre))

    xdotool("key", "2")  # a quarter turn clockwise, around the centre
    turned = (x + (w - h) // 2, y + (h - w) // 2, h, w)
    wait_rect(window, turned, "the pin turned a quarter")
    wait_pixels(turned, turned_clockwise(picture, w), "the picture turned clockwise")

    xdotool("key", "1")  # and back
    wait_rect(window, REGION, "the pin turned back")
    wait_pixels(REGION, picture, "the picture upright again")

    xdotool("key", "3")
    wait_pixels(REGION, mirrored(picture, w), "the picture mirrored left to right")
    xdotool("key", "3", "4")
    flipped = b"".join(picture[row * w * 3:(row + 1) * w * 3] for row in reversed(range(h)))
    wait_pixels(REGION, flipped, "the picture mirrored top to bottom")


def test_ctrl_minus_lets_the_desktop_show_through_under_a_compositor(app):
    set_desktop("#000000")
    try:
        with compositor():
            # What the compositor paints behind windows here, read where no window is.
            behind = rgb_of((20, 20, 1, 1))
            # A white picture: its colour after fading shows how much of the desktop comes through.
            with client_window("300x200+250+150", "white below"):
                region = (260, 220, 100, 60)
                assert rgb_of((305, 245, 1, 1)) == b"\xff\xff\xff"
                pin_region(app, region)
            xdotool("mousemove", "310", "250")
            for _ in range(5):
                xdotool("key", "ctrl+minus")
            expected = [round(0.5 * 255 + 0.5 * c) for c in behind]

            def half_faded():
                return all(abs(got - want) <= 3 for got, want in zip(rgb_of((305, 245, 1, 1)), expected))
            wait_until(half_faded, message=f"the pin at half opacity over {list(behind)}")
    finally:
        set_desktop(DESKTOP)


def test_click_through_lets_a_click_reach_the_window_below(app):
    region = (500, 300, 200, 150)
    point = ("600", "375")
    with click_target(region) as target:
        wait_until(lambda: rgb_of((600, 375, 1, 1)) == b"\xff\xff\xff", message="the white target window")
        pin_region(app, (region[0] - 20, region[1] - 20, region[2] + 40, region[3] + 40))
        xdotool("mousemove", *point, "click", "1")
        observe_unchanged(target.count, 0, message="the presses reaching the window under the pin")
        xdotool("key", "alt+F3")  # click-through on
        try:
            wait_until(lambda: (xdotool("mousemove", *point, "click", "1"), target.count())[1] > 0, timeout=10,
                       interval=0.3, message="a click through the pin to the window below")
        finally:
            xdotool("key", "alt+F3")  # off again for the next tests


def test_escape_closes_and_the_tray_restores_at_the_creation_size(app, painted):
    picture = rgb_of(REGION)
    label, window = pin_region(app, REGION)
    xdotool("mousemove", str(REGION[0] + 60), str(REGION[1] + 40), "click", "4", "click", "4")
    wait_until(lambda: window_rect(window)[2] > REGION[2], message="the pin zoomed in")
    xdotool("key", "Escape")
    wait_until(lambda: label not in pin_labels(app), message="the pin closed")

    before = set(pin_labels(app))
    tray_menu_of(app.proc.pid).click(RESTORE)
    restored, window = wait_new_pin(app, before)
    assert restored != label
    assert window_rect(window)[2:] == REGION[2:]
    x, y, _, _ = window_rect(window)
    wait_pixels((x, y, *REGION[2:]), picture, "the restored picture")


def test_space_edits_the_pin_and_ctrl_t_replaces_it(app, painted):
    picture = rgb_of(REGION)
    label, window = pin_region(app, REGION)
    xdotool("mousemove", str(REGION[0] + 60), str(REGION[1] + 40))
    xdotool("key", "space")
    x, y, w, h = REGION
    wait_until(lambda: status(app)[0] == f"{w} × {h} px", message="the editor with the pin preselected")
    assert label not in shown_pins(app)
    # Escape brings the old pin back unchanged.
    xdotool("key", "Escape")
    wait_until(lambda: overlay_closed(app) and label in shown_pins(app), message="the pin back after Escape")
    assert window_rect(window) == REGION
    wait_pixels(REGION, picture, "the unchanged picture")

    xdotool("key", "space")
    wait_until(lambda: status(app)[0] == f"{w} × {h} px", message="the editor again")
    before = set(pin_labels(app)) - {label}
    xdotool("key", "ctrl+t")
    new_label, new_window = wait_new_pin(app, before)
    wait_until(lambda: label not in pin_labels(app), message="the old pin gone for good")
    assert new_label != label and window_rect(new_window) == REGION
    wait_pixels(REGION, picture, "the new pin with the same picture")


def test_a_pin_from_the_clipboard_is_centred_on_the_pointer(app, tmp_path):
    image = tmp_path / "big.png"
    subprocess.run(["convert", "-size", "4000x3000", "xc:#c03030", str(image)], check=True)
    subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-i", str(image)], check=True)
    xdotool("mousemove", "960", "540")
    before = set(pin_labels(app))
    xdotool("key", "F3")
    _label, window = wait_new_pin(app, before)
    assert window_rect(window) == (960 - 576, 540 - 432, 1152, 864)
    wait_pixels((960, 540, 1, 1), bytes.fromhex("c03030"), "the clipboard picture drawn in the pin")
