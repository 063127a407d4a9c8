#!/usr/bin/python3
"""A window to scroll and capture: a fixed header, a long textured body and a fixed footer.

The body moves exactly STEP pixels per wheel click, with no animation, so every scroll position is known
and a screen grab can be compared with the whole content rendered by the same code (--render PATH).
Prints "ready" once the window is on screen and "offset N" after each move, both once the pixels are drawn.

  scroll_target.py [--geometry WxH+X+Y] [--reversed] [--render PATH]
"""

from __future__ import annotations

import argparse
import re
import sys

import cairo

HEADER = 40
FOOTER = 40
BODY = 10_000
STEP = 40
BLOCK = 16
STRIPE = 4
DEFAULT_GEOMETRY = "800x600+100+100"

HEADER_SEED = 0x4EAD
BODY_SEED = 0xB0D7
FOOTER_SEED = 0xF007


def mix(seed: int, row: int, block: int) -> int:
    """A deterministic 24-bit colour for one block of one row (an integer hash, the same in every run)."""
    h = (seed * 0x9E3779B1 + row * 0x85EBCA77 + block * 0xC2B2AE3D) & 0xFFFFFFFF
    h ^= h >> 15
    h = (h * 0x2C1B3C6D) & 0xFFFFFFFF
    h ^= h >> 12
    h = (h * 0x297A2D39) & 0xFFFFFFFF
    h ^= h >> 15
    return h & 0xFFFFFF


def texture(width: int, rows: int, seed: int) -> cairo.ImageSurface:
    """Rows of hashed colour blocks, every row its own, with a dark stripe running down the diagonal.

    The block width changes every STEP rows, so the picture has bands as well as fine detail."""
    stride = cairo.ImageSurface.format_stride_for_width(cairo.FORMAT_RGB24, width)
    data = bytearray(stride * rows)
    dark = b"\x14\x14\x14\xff" * STRIPE
    for row in range(rows):
        block = BLOCK + (row // STEP) % 3 * 8
        line = bytearray()
        for index in range((width + block - 1) // block):
            # Cairo's RGB24 is a native 32-bit word: blue, green, red, unused on a little-endian machine.
            line += mix(seed, row, index).to_bytes(4, "little") * block
        stripe = row % max(1, width - STRIPE)
        line[stripe * 4:(stripe + STRIPE) * 4] = dark
        data[row * stride:row * stride + width * 4] = line[:width * 4]
    return cairo.ImageSurface.create_for_data(data, cairo.FORMAT_RGB24, width, rows, stride)


class Content:
    """The three textures and the one painter that both the window and --render use."""

    def __init__(self, width: int):
        self.width = width
        self.header = texture(width, HEADER, HEADER_SEED)
        self.body = texture(width, BODY, BODY_SEED)
        self.footer = texture(width, FOOTER, FOOTER_SEED)

    def paint(self, cr: cairo.Context, offset: int, visible: int) -> None:
        """Header at the top, body rows offset .. offset + visible under it, footer under those."""
        self._blit(cr, self.header, 0, 0, HEADER)
        self._blit(cr, self.body, HEADER - offset, HEADER, visible)
        self._blit(cr, self.footer, HEADER + visible, HEADER + visible, FOOTER)

    def _blit(self, cr: cairo.Context, surface: cairo.ImageSurface, source_y: int, top: int, rows: int) -> None:
        # Whole-pixel placement and a nearest filter: the window shows exactly the texture's pixels.
        cr.save()
        cr.rectangle(0, top, self.width, rows)
        cr.clip()
        cr.set_source_surface(surface, 0, source_y)
        cr.get_source().set_filter(cairo.FILTER_NEAREST)
        cr.set_operator(cairo.OPERATOR_SOURCE)
        cr.paint()
        cr.restore()


def parse_geometry(text: str) -> tuple[int, int, int, int]:
    match = re.fullmatch(r"(\d+)x(\d+)([+-]\d+)([+-]\d+)", text)
    if not match:
        raise argparse.ArgumentTypeError(f"geometry must be WxH+X+Y, not {text!r}")
    w, h, x, y = (int(part) for part in match.groups())
    if w < 1 or h <= HEADER + FOOTER:
        raise argparse.ArgumentTypeError(f"geometry {text!r} leaves no body: at least 1 x {HEADER + FOOTER + 1}")
    return w, h, x, y


def render(width: int, path: str) -> None:
    content = Content(width)
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, width, HEADER + BODY + FOOTER)
    content.paint(cairo.Context(surface), 0, BODY)
    surface.write_to_png(path)


def wheel_clicks(event, smooth_rest: list[float], Gdk) -> int:
    """Clicks towards the end of the body (down) from one scroll event; smooth deltas add up to whole clicks."""
    if event.direction == Gdk.ScrollDirection.DOWN:
        return 1
    if event.direction == Gdk.ScrollDirection.UP:
        return -1
    if event.direction != Gdk.ScrollDirection.SMOOTH:
        return 0
    smooth_rest[0] += event.delta_y
    clicks = int(smooth_rest[0])  # towards zero, so a leftover fraction waits for the next event
    smooth_rest[0] -= clicks
    return clicks


def run_window(geometry: tuple[int, int, int, int], reversed_wheel: bool) -> None:
    import gi

    gi.require_version("Gtk", "3.0")
    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk, GLib, Gtk

    width, height, x, y = geometry
    content = Content(width)
    state = {"offset": 0, "shown": False, "reports": []}
    smooth_rest = [0.0]

    window = Gtk.Window(title="scroll target")
    window.set_decorated(False)
    window.set_resizable(False)
    window.set_default_size(width, height)
    window.set_size_request(width, height)
    window.move(x, y)
    area = Gtk.DrawingArea()
    area.add_events(Gdk.EventMask.SCROLL_MASK | Gdk.EventMask.SMOOTH_SCROLL_MASK)
    window.add(area)

    def visible_body() -> int:
        return max(1, area.get_allocated_height() - HEADER - FOOTER)

    def say(line: str) -> bool:
        # The X server has the drawing once sync returns, so whoever reads the line can grab the screen.
        Gdk.Display.get_default().sync()
        print(line, flush=True)
        return GLib.SOURCE_REMOVE

    def on_draw(_widget, cr) -> bool:
        content.paint(cr, state["offset"], visible_body())
        if not state["shown"]:
            state["shown"] = True
            GLib.idle_add(say, "ready")
        # Every change is told, all once the newest one is on screen.
        for line in state["reports"]:
            GLib.idle_add(say, line)
        state["reports"] = []
        return True

    def on_scroll(_widget, event) -> bool:
        clicks = wheel_clicks(event, smooth_rest, Gdk)
        if reversed_wheel:
            clicks = -clicks
        offset = min(max(state["offset"] + clicks * STEP, 0), BODY - visible_body())
        if offset != state["offset"]:
            state["offset"] = offset
            state["reports"].append(f"offset {offset}")
            area.queue_draw()
        return True

    area.connect("draw", on_draw)
    area.connect("scroll-event", on_scroll)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


def main() -> int:
    parser = argparse.ArgumentParser(description="A window with a long body that scrolls exactly by the wheel.")
    parser.add_argument("--geometry", type=parse_geometry, default=parse_geometry(DEFAULT_GEOMETRY),
                        help=f"window size and place, WxH+X+Y (default {DEFAULT_GEOMETRY})")
    parser.add_argument("--reversed", action="store_true", help="swap the wheel's direction")
    parser.add_argument("--render", metavar="PATH",
                        help="write the whole content (header, entire body, footer) to a PNG and exit")
    args = parser.parse_args()
    if args.render:
        render(args.geometry[0], args.render)
        return 0
    run_window(args.geometry, args.reversed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
