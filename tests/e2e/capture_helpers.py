"""What capture tests share: the desktop they freeze, overlay windows, their frozen images, and input."""

from __future__ import annotations

import contextlib
import hashlib
import subprocess

from harness import client_list, find_windows_by_label, run_client, wait_until, window_props, window_rect
from screen import Screen

# The root window of the one-monitor display.
ROOT = (0, 0, 1920, 1080)
DESKTOP = "#336699"

DETECT_HINT = "클릭: 창 선택 · 드래그: 영역 선택 · Esc 취소"

# SHA-256 of the RGB bytes of the calling overlay's raw capture, with its size.
FROZEN_DIGEST_JS = """
    const raw = await window.__veltrox.invoke("get_capture");
    const head = new DataView(raw, 0, 8);
    const w = head.getUint32(0, true), h = head.getUint32(4, true);
    const px = new Uint8Array(raw, 8);
    const rgb = new Uint8Array(w * h * 3);
    let alpha = true;
    for (let i = 0, j = 0; i < px.length; i += 4, j += 3) {
        rgb[j] = px[i]; rgb[j + 1] = px[i + 1]; rgb[j + 2] = px[i + 2];
        if (px[i + 3] !== 255) alpha = false;
    }
    const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", rgb));
    return { w, h, alpha, digest: Array.from(digest, b => b.toString(16).padStart(2, "0")).join("") };
"""


# --- the desktop -----------------------------------------------------------

def set_desktop(colour: str):
    """Paints the root window one colour; what a capture then freezes."""
    subprocess.run(["xsetroot", "-solid", colour], check=True)


def rgb(colour: str) -> tuple[int, int, int]:
    """The channels of a "#rrggbb" colour."""
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


def dimmed(colour: tuple[int, int, int]) -> tuple[int, int, int]:
    """How the overlay shows a frozen pixel outside the selection."""
    return tuple(round(c * 0.45) for c in colour)


def screen_digest(x: int, y: int, w: int, h: int) -> str:
    with Screen() as screen:
        return hashlib.sha256(screen.rgb(x, y, w, h)).hexdigest()


def _client_windows() -> list[int]:
    return [w for w in client_list() if "xmessage" in window_props(w, "WM_CLASS").get("WM_CLASS", ("", ""))[1]]


def _frame_rect(window: int) -> tuple[int, int, int, int] | None:
    """The window with the decoration the window manager drew around it; None before it decorated it."""
    extents = window_props(window, "_NET_FRAME_EXTENTS").get("_NET_FRAME_EXTENTS")
    if extents is None:
        return None
    left, right, top, bottom = (int(v) for v in extents[1].split(","))
    x, y, w, h = window_rect(window)
    return x - left, y - top, w + left + right, h + top + bottom


@contextlib.contextmanager
def client_window(geometry: str, text: str):
    """An ordinary managed window of another program, decorated by the window manager and fully drawn."""
    note = subprocess.Popen(["xmessage", "-geometry", geometry, text])
    try:
        window = wait_until(lambda: (found := _client_windows()) and found[0], message="the client window")
        last = [None]

        def settled():
            # Drawn once the frame shows more than one colour and two reads in a row agree.
            frame = _frame_rect(window)
            if frame is None:
                return False
            with Screen() as screen:
                pixels = screen.rgb(*frame)
            steady, last[0] = pixels == last[0], pixels
            return steady and len({pixels[i:i + 3] for i in range(0, len(pixels), 3)}) > 1
        wait_until(settled, message="the client window decorated and drawn")
        yield window
    finally:
        note.kill()
        note.wait(10)
        wait_until(lambda: not _client_windows(), message="the client window to go")


# --- overlays --------------------------------------------------------------

def overlay_window(app, index: int) -> int:
    found = wait_until(lambda: find_windows_by_label(f"overlay-{index}", app.proc.pid),
                       message=f"overlay-{index} to exist")
    return found[0]


def on_screen(window: int) -> bool:
    """Whether a window overlaps the screen at all; a closed overlay is moved off it."""
    x, y, w, h = window_rect(window)
    return x + w > 0 and y + h > 0 and x < 1 << 15 and y < 1 << 15


def overlay_closed(app, index: int = 0) -> bool:
    return not on_screen(overlay_window(app, index))


def start_capture(app):
    result = run_client(app.env, "capture")
    assert (result.returncode, result.stderr) == (0, ""), result.stderr


def wait_overlay_at(app, index: int, rect) -> int:
    window = overlay_window(app, index)
    wait_until(lambda: window_rect(window) == tuple(rect), message=f"overlay-{index} at {rect}")
    return window


def wait_all_overlays_gone(app, count: int):
    for i in range(count):
        window = overlay_window(app, i)
        wait_until(lambda: not on_screen(window), message=f"overlay-{i} to leave the screen")


def status(app, label="overlay-0"):
    """The overlay's size label and message line, as its status region reads them out."""
    return app.eval("""
        const part = (name) => document.querySelector(`[data-part="${name}"]`)?.textContent ?? null;
        return [part("size"), part("message")];
    """, label=label)


def freeze(app, pointer=(1500, 900), start=start_capture) -> int:
    """A capture of the one-monitor display, its page waiting in detect; returns the overlay window.

    The pointer goes to `pointer` first; the default lies clear of the desktop fixture's client window.
    `start(app)` asks for the capture: by default the command-line client.
    """
    xdotool("mousemove", str(pointer[0]), str(pointer[1]))
    start(app)
    overlay = wait_overlay_at(app, 0, ROOT)
    wait_until(lambda: status(app) == ["", DETECT_HINT], message="the detect hint")
    return overlay


# --- input -----------------------------------------------------------------

def xdotool(*args: str):
    subprocess.run(["xdotool", *args], check=True)


def drag(start, end, steps=4):
    xdotool("mousemove", str(start[0]), str(start[1]), "mousedown", "1")
    for i in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * i // steps
        y = start[1] + (end[1] - start[1]) * i // steps
        xdotool("mousemove", str(x), str(y))
    xdotool("mouseup", "1")


def focused_window() -> int:
    out = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True).stdout.strip()
    return int(out) if out else 0
