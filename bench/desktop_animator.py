"""A desktop that never holds still: small squares on the root window change colour every few ms.

Run as its own process, as another program on the desktop would be:
  python3 bench/desktop_animator.py LOG X,Y X,Y ...
Frame k is painted in colour_of(k); after the server has drawn it, "k time" (time.monotonic) is
appended to LOG, so a reader knows from when on each frame could be on screen.
"""

from __future__ import annotations

import sys
import time

from Xlib import X, display

SQUARE = 6
PERIOD_S = 0.002


def colour_of(frame: int) -> tuple[int, int, int]:
    # Blue stays full, so no frame can look like another one dimmed.
    return frame & 0xFF, (frame >> 8) & 0xFF, 0xFF


def frame_of(colour: tuple[int, int, int]) -> int | None:
    r, g, b = colour
    return r | (g << 8) if b == 0xFF else None


def square_at(x: int, y: int) -> tuple[int, int, int, int]:
    return x - SQUARE // 2, y - SQUARE // 2, SQUARE, SQUARE


def animate(log_path: str, points: list[tuple[int, int]]):
    screen = display.Display()
    root = screen.screen().root
    gc = root.create_gc(subwindow_mode=X.ClipByChildren)
    squares = [square_at(x, y) for x, y in points]
    frame = 0
    with open(log_path, "w", buffering=1) as log:
        while True:
            r, g, b = colour_of(frame)
            gc.change(foreground=(r << 16) | (g << 8) | b)
            root.poly_fill_rectangle(gc, squares)
            screen.sync()
            log.write(f"{frame} {time.monotonic():.6f}\n")
            frame = (frame + 1) & 0xFFFF
            time.sleep(PERIOD_S)


def read_log(log_path: str) -> list[tuple[int, float]]:
    """The frames painted so far, in order: (frame, monotonic time drawn)."""
    frames = []
    with open(log_path) as log:
        for line in log:
            parts = line.split()
            if len(parts) == 2:
                frames.append((int(parts[0]), float(parts[1])))
    return frames


if __name__ == "__main__":
    animate(sys.argv[1], [tuple(int(v) for v in p.split(",")) for p in sys.argv[2:]])
