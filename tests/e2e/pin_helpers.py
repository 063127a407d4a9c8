"""What pin tests share: pins made from a selection, found by label, read back from the screen."""

from __future__ import annotations

import contextlib
import shutil
import subprocess
import time

from Xlib import X, Xutil, display

from capture_helpers import drag, freeze, overlay_closed, status, xdotool
from harness import all_windows, wait_until, window_info, window_props, window_rect
from screen import Screen


def pin_labels(app) -> dict[str, int]:
    """Every pin window of the app that is still alive, by label."""
    found = {}
    for window in all_windows():
        props = window_props(window, "_VELTROX_LABEL", "_NET_WM_PID")
        label = props.get("_VELTROX_LABEL", (None, ""))[1]
        if label.startswith("pin-") and props.get("_NET_WM_PID", (None, ""))[1] == str(app.proc.pid):
            found[label] = window
    return found


def viewable(window: int) -> bool:
    return window_info(window).get("map_state") == "IsViewable"


def shown_pins(app) -> dict[str, int]:
    return {label: w for label, w in pin_labels(app).items() if viewable(w)}


def wait_new_pin(app, before: set[str]) -> tuple[str, int]:
    """The one pin that appeared (viewable) since `before` was listed."""
    def appeared():
        new = {label: w for label, w in shown_pins(app).items() if label not in before}
        return len(new) == 1 and next(iter(new.items()))
    return wait_until(appeared, message="a new pin on screen")


def select(app, rect):
    x, y, w, h = rect
    drag((x, y), (x + w, y + h))
    wait_until(lambda: status(app)[0] == f"{w} × {h} px", message=f"the selection {rect}")


def pin_region(app, rect, pointer=(1800, 1000)) -> tuple[str, int]:
    """Freezes the screen, selects `rect`, pins it with Ctrl+T; returns the new pin's label and window."""
    before = set(pin_labels(app))
    freeze(app, pointer)
    select(app, rect)
    xdotool("key", "ctrl+t")
    wait_until(lambda: overlay_closed(app), message="the overlay to close after the pin")
    return wait_new_pin(app, before)


def rgb_of(rect) -> bytes:
    with Screen() as screen:
        return screen.rgb(*rect)


def wait_pixels(rect, expected: bytes, message: str):
    wait_until(lambda: rgb_of(rect) == expected, message=message)


def wait_rect(window: int, rect, message: str):
    wait_until(lambda: window_rect(window) == tuple(rect), message=message)


def close_all_pins(app):
    for label in pin_labels(app):
        app.invoke("delete_pin", label=label)
    wait_until(lambda: not pin_labels(app), message="every pin gone")


# --- picture arithmetic on RGB rows ----------------------------------------

def rows(pixels: bytes, w: int) -> list[list[bytes]]:
    return [[pixels[(y * w + x) * 3:(y * w + x) * 3 + 3] for x in range(w)] for y in range(len(pixels) // (w * 3))]


def join(grid: list[list[bytes]]) -> bytes:
    return b"".join(b"".join(row) for row in grid)


def turned_clockwise(pixels: bytes, w: int) -> bytes:
    grid = rows(pixels, w)
    return join([list(column) for column in zip(*grid[::-1])])


def mirrored(pixels: bytes, w: int) -> bytes:
    return join([row[::-1] for row in rows(pixels, w)])


# --- a compositing manager, for translucent pins ---------------------------

@contextlib.contextmanager
def compositor():
    """xcompmgr for the duration; the screen is composited once a pixel read reflects it."""
    path = shutil.which("xcompmgr")
    if path is None:
        raise AssertionError("xcompmgr is missing: scripts/install.sh installs it")
    proc = subprocess.Popen([path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # It takes the composite overlay selection at once; give it a moment to paint the first frame.
        time.sleep(0.5)
        yield
    finally:
        proc.terminate()
        proc.wait(10)


# --- a window of another program that counts the clicks it gets -------------

class ClickTarget:
    """A plain managed window at an exact place, counting the button presses that reach it."""

    def __init__(self, rect):
        self.display = display.Display()
        x, y, w, h = rect
        screen = self.display.screen()
        self.window = screen.root.create_window(x, y, w, h, 0, screen.root_depth, X.InputOutput,
                                                background_pixel=screen.white_pixel,
                                                event_mask=X.ButtonPressMask | X.ExposureMask)
        self.window.set_wm_name("click target")
        self.window.set_wm_normal_hints(flags=Xutil.USPosition | Xutil.USSize, x=x, y=y, width=w, height=h)
        self.window.map()
        self.display.sync()
        self.presses = 0

    def count(self) -> int:
        while self.display.pending_events():
            if self.display.next_event().type == X.ButtonPress:
                self.presses += 1
        return self.presses

    def close(self):
        self.window.destroy()
        self.display.close()


@contextlib.contextmanager
def click_target(rect):
    target = ClickTarget(rect)
    try:
        yield target
    finally:
        target.close()
