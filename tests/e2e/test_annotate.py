"""Drawing on the frozen screen and handing the result on, with real pointer, keys and clipboard."""

from __future__ import annotations

import json
import os
import subprocess
from pathlib import Path

import pytest

from capture_helpers import DESKTOP, DETECT_HINT, drag, freeze, overlay_closed, rgb, set_desktop, status, xdotool
from harness import make_env, observe_unchanged, start_app, stop_app, wait_until
from screen import Screen

BOX = (300, 200, 400, 300)

# Counts the commands the overlay page sends, by name.
COUNT_COMMANDS_JS = """
    window.__sent = {};
    const send = window.fetch;
    window.fetch = (url, init) => {
        const name = String(url).split("/ipc/")[1];
        if (name) window.__sent[name] = (window.__sent[name] ?? 0) + 1;
        return send(url, init);
    };
    return true;
"""


def toolbar_shown(app) -> bool:
    return app.eval("return document.querySelector('.overlay-column')?.hidden === false", label="overlay-0")


def button_centre(app, label: str):
    box = app.eval(f"""
        const b = document.querySelector('[aria-label="{label}"]')?.getBoundingClientRect();
        const r = window.devicePixelRatio;
        return b ? [(b.x + b.width / 2) * r, (b.y + b.height / 2) * r] : null;
    """, label="overlay-0")
    assert box is not None and box != [0, 0], f"no button {label} on screen"
    return round(box[0]), round(box[1])


def press_button(app, label: str):
    x, y = button_centre(app, label)
    xdotool("mousemove", str(x), str(y), "click", "1")


def active(app, label: str) -> bool:
    return app.eval(f"""return document.querySelector('[aria-label="{label}"]')?.classList.contains("active") ?? null;""",
                    label="overlay-0")


def clipboard_image(app):
    """Width, height and RGB rows of the PNG on the clipboard."""
    ppm = subprocess.run("xclip -selection clipboard -t image/png -o | convert png:- -depth 8 ppm:-", shell=True,
                         capture_output=True, env={**os.environ, **app.env}, check=True).stdout
    magic, w, h, depth, pixels = ppm.split(maxsplit=4)
    assert magic == b"P6" and depth == b"255"
    w, h = int(w), int(h)

    def pixel(x, y):
        i = (y * w + x) * 3
        return tuple(pixels[i:i + 3])
    return w, h, pixel


def red(p) -> bool:
    return p[0] > 200 and p[1] < 80 and p[2] < 80


def stays_open(app, after: str):
    observe_unchanged(lambda: overlay_closed(app), False, message=f"the overlay, open after {after}")


def open_box(app, plain_desktop=True):
    """A capture (of a plain desktop unless told otherwise) with BOX selected by a drag."""
    if plain_desktop:
        set_desktop(DESKTOP)
    freeze(app)
    x, y, w, h = BOX
    drag((x, y), (x + w, y + h))
    # The label shows while the drag is still being drawn; the toolbar only once the button is up.
    wait_until(lambda: status(app)[0] == f"{w} × {h} px" and toolbar_shown(app), message="the box with its toolbar")


@pytest.fixture
def editing(app):
    open_box(app)
    return app


@pytest.mark.parametrize("gdk_scale", [1, 2])
def test_a_drawn_rectangle_and_text_are_copied_at_their_image_pixels(tmp_path, gdk_scale):
    env = make_env(tmp_path)
    env["GDK_SCALE"] = str(gdk_scale)
    app = start_app(env, tmp_path / "app.stderr")
    try:
        open_box(app)
        draw_rectangle_and_text(app)
        xdotool("key", "ctrl+c")
        wait_until(lambda: overlay_closed(app), message="the overlay to close after the copy")
        w, h, pixel = clipboard_image(app)
    finally:
        assert stop_app(app) == 0

    assert (w, h) == BOX[2:]
    bx, by = BOX[:2]
    # The outline, 4 view pixels wide, is centred on the dragged edges (350..450 on screen, 50..150 in the copy).
    half = 2 * gdk_scale
    for x, y in [(50, 100), (150, 100), (100, 50), (100, 150), (50 - half + 1, 100), (50 + half - 1, 100)]:
        assert red(pixel(x, y)), (x, y, pixel(x, y))
    for x, y in [(50 - half - 3, 100), (50 + half + 3, 100), (100, 100), (155 + half, 100)]:
        assert pixel(x, y) == rgb(DESKTOP), (x, y, pixel(x, y))
    # Two lines of text from the press point on; nothing red above it or left of it.
    text_x, text_y, line = 500 - bx, 260 - by, 30 * gdk_scale
    first = [pixel(x, y) for y in range(text_y, text_y + line) for x in range(text_x, text_x + 80)]
    second = [pixel(x, y) for y in range(text_y + line, text_y + 2 * line) for x in range(text_x, text_x + 80)]
    assert sum(map(red, first)) > 30 and sum(map(red, second)) > 30
    assert not any(red(pixel(x, text_y - 3)) for x in range(text_x, text_x + 80))
    assert not any(red(pixel(text_x - 2, y)) for y in range(text_y, text_y + 2 * line))


@pytest.mark.parametrize("gdk_scale", [1, 2])
def test_a_selection_with_nothing_drawn_is_copied_as_the_screen_showed_it(tmp_path, gdk_scale):
    env = make_env(tmp_path)
    env["GDK_SCALE"] = str(gdk_scale)
    # A desktop whose pixels differ everywhere, so a crop one pixel off cannot pass.
    subprocess.run(["xsetroot", "-mod", "7", "5", "-fg", "#ff8000", "-bg", "#0040c0"], check=True)
    app = start_app(env, tmp_path / "app.stderr")
    try:
        with Screen() as screen:
            expected = screen.rgb(*BOX)
        open_box(app, plain_desktop=False)
        xdotool("key", "ctrl+c")
        wait_until(lambda: overlay_closed(app), message="the overlay to close after the copy")
        copied = subprocess.run("xclip -selection clipboard -t image/png -o | convert png:- -depth 8 rgb:-", shell=True,
                                capture_output=True, env={**os.environ, **app.env}, check=True).stdout
    finally:
        assert stop_app(app) == 0
        set_desktop(DESKTOP)
    assert copied == expected


def draw_rectangle_and_text(app):
    press_button(app, "사각형·원")
    wait_until(lambda: active(app, "사각형·원"), message="the rectangle tool")
    drag((350, 250), (450, 350))
    press_button(app, "텍스트")
    wait_until(lambda: active(app, "텍스트"), message="the text tool")
    xdotool("mousemove", "500", "260", "click", "1")
    wait_until(lambda: app.eval("return document.activeElement?.tagName", label="overlay-0") == "TEXTAREA",
               message="the text box")
    xdotool("type", "--delay", "20", "TEXT")
    xdotool("key", "Return")  # a line break, not a copy
    xdotool("type", "--delay", "20", "two")
    xdotool("key", "ctrl+Return")
    wait_until(lambda: app.eval("return document.querySelector('textarea') === null", label="overlay-0"),
               message="the text committed")
    stays_open(app, "ctrl+Return ended the text")


def test_ctrl_c_twice_sends_one_copy(editing):
    app = editing
    app.eval(COUNT_COMMANDS_JS, label="overlay-0")
    xdotool("key", "--delay", "0", "ctrl+c", "ctrl+c")
    wait_until(lambda: overlay_closed(app), message="the overlay to close after the copy")
    observe_unchanged(lambda: app.eval("return window.__sent", label="overlay-0").get("copy_image"), 1,
                      message="the number of copies sent")


def test_a_failed_export_keeps_the_overlay_and_says_why(tmp_path):
    env = make_env(tmp_path)
    blocker = tmp_path / "a-file"
    blocker.write_text("in the way")
    settings = Path(env["XDG_CONFIG_HOME"]) / "dev.qorin.veltrox" / "settings.json"
    settings.parent.mkdir(parents=True, exist_ok=True)
    settings.write_text(json.dumps({"quick_save_dir": str(blocker / "shots")}))
    app = start_app(env, tmp_path / "app.stderr")
    try:
        open_box(app)
        xdotool("key", "ctrl+shift+s")
        wait_until(lambda: status(app)[1].startswith("실패했습니다: "), message="the failure message")
        assert status(app)[1].startswith("실패했습니다: 저장 폴더를 만들지 못했습니다: ")
        stays_open(app, "the failed quick save")
    finally:
        assert stop_app(app) == 0


def test_escape_in_the_hex_field_closes_the_overlay(editing):
    app = editing
    press_button(app, "펜")
    wait_until(lambda: active(app, "펜"), message="the pen")
    press_button(app, "사용자 색")
    x, y = button_centre(app, "HEX 색")
    xdotool("mousemove", str(x), str(y), "click", "1")
    wait_until(lambda: app.eval("return document.activeElement?.getAttribute('aria-label')", label="overlay-0")
               == "HEX 색", message="the HEX field focused")
    xdotool("key", "Return")  # leaves the field and goes no further
    wait_until(lambda: app.eval("return document.activeElement === document.body", label="overlay-0"),
               message="the field to give up the keyboard")
    stays_open(app, "Return in the HEX field")
    xdotool("mousemove", str(x), str(y), "click", "1")
    xdotool("key", "Escape")
    wait_until(lambda: overlay_closed(app), message="the overlay to close")


def test_right_clicks_step_back_until_the_overlay_closes(editing):
    app = editing
    press_button(app, "펜")
    wait_until(lambda: active(app, "펜"), message="the pen")
    xdotool("mousemove", "500", "350", "click", "3")
    wait_until(lambda: not active(app, "펜"), message="no tool")
    assert status(app)[0] == "400 × 300 px"
    xdotool("click", "3")
    wait_until(lambda: status(app) == ["", DETECT_HINT], message="back in detect")
    stays_open(app, "the right click back to detect")
    xdotool("click", "3")
    wait_until(lambda: overlay_closed(app), message="the overlay to close")


def test_a_double_click_on_a_window_copies_its_frame(app, desktop):
    freeze(app)
    windows = app.invoke("get_windows", label="overlay-0")["ok"]
    frame = next(w for w in windows if w["x"] <= 350 < w["x"] + w["w"] and w["y"] <= 250 < w["y"] + w["h"])
    xdotool("mousemove", "350", "250", "click", "--repeat", "2", "--delay", "80", "1")
    wait_until(lambda: overlay_closed(app), message="the overlay to close after the copy")
    w, h, pixel = clipboard_image(app)
    assert (w, h) == (frame["w"], frame["h"])
