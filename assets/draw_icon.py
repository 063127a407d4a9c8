#!/usr/bin/env python3
"""Draws the application icon (icon-128.png, icon-256.png) next to this script.

Standard library only. Shapes are described as signed distance functions in
unit coordinates and every pixel is supersampled, so edges stay smooth at any size.
"""

import math
import struct
import sys
import zlib
from pathlib import Path

SUPERSAMPLE = 4

# Rounded-square plate.
PLATE_MARGIN = 0.055
PLATE_RADIUS = 0.215
TOP_LEFT = (0x2f, 0x86, 0xd8)
BOTTOM_RIGHT = (0x12, 0xa5, 0x96)

# Viewfinder: four crop corners and a centre dot.
FRAME_LO, FRAME_HI = 0.265, 0.735
ARM = 0.15
STROKE = 0.062
DOT_RADIUS = 0.052


def rounded_box(x, y, cx, cy, half, radius):
    qx = abs(x - cx) - half + radius
    qy = abs(y - cy) - half + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def segment(x, y, ax, ay, bx, by):
    px, py = x - ax, y - ay
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - dx * t, py - dy * t)


def corner_segments():
    segs = []
    for cx, sx in ((FRAME_LO, 1), (FRAME_HI, -1)):
        for cy, sy in ((FRAME_LO, 1), (FRAME_HI, -1)):
            segs.append((cx, cy, cx + sx * ARM, cy))
            segs.append((cx, cy, cx, cy + sy * ARM))
    return segs


SEGMENTS = corner_segments()


def mark(x, y):
    """Signed distance to the white viewfinder marks."""
    d = min(segment(x, y, *s) for s in SEGMENTS) - STROKE / 2
    return min(d, math.hypot(x - 0.5, y - 0.5) - DOT_RADIUS)


def plate_colour(x, y):
    t = max(0.0, min(1.0, (x + y) / 2))
    base = [a + (b - a) * t for a, b in zip(TOP_LEFT, BOTTOM_RIGHT)]
    # A soft sheen towards the top keeps the flat plate from looking dull.
    sheen = max(0.0, 0.45 - y) * 0.22
    return [c + (255 - c) * sheen for c in base]


def render(size):
    rows = []
    step = 1.0 / (size * SUPERSAMPLE)
    offsets = [(i + 0.5) * step for i in range(SUPERSAMPLE)]
    samples = SUPERSAMPLE * SUPERSAMPLE
    half = 0.5 - PLATE_MARGIN
    for py in range(size):
        row = bytearray([0])  # PNG filter type: none
        for px in range(size):
            r = g = b = a = 0.0
            for oy in offsets:
                y = py / size + oy
                for ox in offsets:
                    x = px / size + ox
                    if rounded_box(x, y, 0.5, 0.5, half, PLATE_RADIUS) > 0:
                        continue
                    if mark(x, y) <= 0:
                        cr = cg = cb = 255.0
                    else:
                        cr, cg, cb = plate_colour(x, y)
                    r += cr
                    g += cg
                    b += cb
                    a += 1
            if a == 0:
                row += b"\0\0\0\0"
                continue
            # Colour averages only covered samples: straight (not premultiplied) alpha.
            row += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / samples)))
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    out_dir = Path(__file__).resolve().parent
    for size in (128, 256):
        path = out_dir / f"icon-{size}.png"
        path.write_bytes(png(size, render(size)))
        print(f"wrote {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
