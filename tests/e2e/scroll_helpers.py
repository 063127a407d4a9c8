"""What scroll capture tests share: the scrolling target window, the pictures to compare, and the steps of a
scroll capture started from the overlay."""

from __future__ import annotations

import contextlib
import subprocess
import sys
import threading
from pathlib import Path

import cairo

from capture_helpers import ROOT, freeze, overlay_closed, xdotool
from harness import find_windows_by_label, wait_until
from pin_helpers import select, wait_new_pin

TARGET = Path(__file__).with_name("scroll_target.py")
HEADER = FOOTER = 40
BODY = 10_000
STEP = 40


class Target:
    """The scrolling window of tests/e2e/scroll_target.py, with the body offset it last reported."""

    def __init__(self, geometry: str):
        self.proc = subprocess.Popen([sys.executable, str(TARGET), "--geometry", geometry],
                                     stdout=subprocess.PIPE, text=True)
        self.offset = 0
        self.ready = threading.Event()
        threading.Thread(target=self._read, daemon=True).start()
        wait_until(self.ready.is_set, message="the scroll target on screen")

    def _read(self):
        for line in self.proc.stdout:
            if line.startswith("ready"):
                self.ready.set()
            elif line.startswith("offset "):
                self.offset = int(line.split()[1])

    def close(self):
        self.proc.kill()
        self.proc.wait(10)


@contextlib.contextmanager
def target(geometry: str):
    window = Target(geometry)
    try:
        yield window
    finally:
        window.close()


def rgb_rows(surface: cairo.ImageSurface) -> bytes:
    """The picture as RGB bytes, whatever cairo's 32-bit pixel layout (blue first on this machine)."""
    surface.flush()
    data = bytes(surface.get_data())
    w, h, stride = surface.get_width(), surface.get_height(), surface.get_stride()
    rows = b"".join(data[y * stride:y * stride + w * 4] for y in range(h))
    out = bytearray(len(rows) // 4 * 3)
    out[0::3], out[1::3], out[2::3] = rows[2::4], rows[1::4], rows[0::4]
    return bytes(out)


def reference(tmp_path: Path, width: int) -> tuple[int, bytes]:
    """The whole content (header, body, footer) drawn by the target's own code: (height, RGB bytes)."""
    path = tmp_path / f"reference-{width}.png"
    subprocess.run([sys.executable, str(TARGET), "--geometry", f"{width}x{HEADER + FOOTER + 1}+0+0",
                    "--render", str(path)], check=True)
    surface = cairo.ImageSurface.create_from_png(str(path))
    return surface.get_height(), rgb_rows(surface)


def clipboard_png(tmp_path: Path) -> cairo.ImageSurface | None:
    out = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"], capture_output=True)
    if out.returncode != 0 or not out.stdout.startswith(b"\x89PNG"):
        return None
    path = tmp_path / "clipboard.png"
    path.write_bytes(out.stdout)
    return cairo.ImageSurface.create_from_png(str(path))


def clear_clipboard():
    subprocess.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], check=True)


def control_window(app) -> int | None:
    found = find_windows_by_label("scroll-ctl", app.proc.pid)
    return found[0] if found else None


def pointer() -> tuple[int, int]:
    out = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True, text=True).stdout
    values = dict(line.split("=") for line in out.split())
    return int(values["X"]), int(values["Y"])


def scroll_capture(app, region) -> tuple[int, int]:
    """Freezes the screen, selects `region` and starts a scroll capture from the overlay; answers where the
    pointer was when it started (off the region's centre, where automatic scrolling puts it)."""
    freeze(app, pointer=(region[0] + 10, region[1] + 10))
    if region == ROOT:
        xdotool("key", "ctrl+a")
    else:
        select(app, region)
    started_at = pointer()
    xdotool("key", "ctrl+l")
    wait_until(lambda: overlay_closed(app), message="the overlay to close for the scroll capture")
    wait_until(lambda: control_window(app) is not None, message="the scroll control window")
    return started_at


def statuses(app) -> list[str]:
    return [line.split("상태=")[1].split()[0] for line in app.stderr_lines() if line.startswith("[scroll] 높이=")]


def wait_result(app, tmp_path: Path, before: set[str]) -> tuple[cairo.ImageSurface, str]:
    wait_until(lambda: control_window(app) is None, timeout=120, message="the scroll capture to end")
    picture = wait_until(lambda: clipboard_png(tmp_path), message="the stitched image on the clipboard")
    label, _window = wait_new_pin(app, before)
    return picture, label
