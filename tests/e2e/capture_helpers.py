"""What capture tests share: overlay windows, their frozen images, and the screen."""

from __future__ import annotations

import contextlib
import hashlib
import subprocess
import time

from harness import find_windows_by_label, run_client, wait_until
from screen import Screen, window_rect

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


DETECT_HINT = "클릭: 창 선택 · 드래그: 영역 선택 · Esc 취소"


def xdotool(*args: str):
    subprocess.run(["xdotool", *args], check=True)


def drag(start, end, steps=4):
    xdotool("mousemove", str(start[0]), str(start[1]), "mousedown", "1")
    for i in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * i // steps
        y = start[1] + (end[1] - start[1]) * i // steps
        xdotool("mousemove", str(x), str(y))
    xdotool("mouseup", "1")


def status(app, label="overlay-0"):
    """The overlay's size label and message line, as its status region reads them out."""
    return app.eval("""
        const part = (name) => document.querySelector(`[data-part="${name}"]`)?.textContent ?? null;
        return [part("size"), part("message")];
    """, label=label)


def screen_digest(x: int, y: int, w: int, h: int) -> str:
    with Screen() as screen:
        return hashlib.sha256(screen.rgb(x, y, w, h)).hexdigest()


def overlay_window(app, index: int) -> int:
    found = wait_until(lambda: find_windows_by_label(f"overlay-{index}", app.proc.pid),
                       message=f"overlay-{index} to exist")
    return found[0]


def on_screen(rect, root_size=(1 << 15, 1 << 15)) -> bool:
    x, y, w, h = rect
    return x + w > 0 and y + h > 0 and x < root_size[0] and y < root_size[1]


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
        wait_until(lambda: not on_screen(window_rect(window)), message=f"overlay-{i} to leave the screen")


def focused_window() -> int:
    out = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True).stdout.strip()
    return int(out) if out else 0


@contextlib.contextmanager
def client_window(geometry: str, text: str):
    """An ordinary managed window of another program, decorated by the window manager."""
    note = subprocess.Popen(["xmessage", "-geometry", geometry, text])
    try:
        wait_until(lambda: b"\"xmessage\"" in subprocess.run(["xwininfo", "-root", "-tree"],
                                                              capture_output=True).stdout,
                   message="the client window")
        time.sleep(0.3)  # let the window manager finish decorating it
        yield
    finally:
        note.kill()
