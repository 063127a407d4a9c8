"""Reading the screen fast enough to catch a single wrong frame: Xlib through ctypes."""

from __future__ import annotations

import ctypes
import ctypes.util
import os

_xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
_xlib.XOpenDisplay.restype = ctypes.c_void_p
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XDefaultRootWindow.restype = ctypes.c_ulong
_xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_xlib.XGetImage.restype = ctypes.c_void_p
_xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_xlib.XFree.argtypes = [ctypes.c_void_p]
_xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

_ZPIXMAP = 2
_ALL_PLANES = 0xFFFFFFFF


class _XImage(ctypes.Structure):
    # Only the leading fields we read; the layout is fixed by Xlib.
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
        ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
    ]


class Screen:
    """One connection to the display for many quick reads."""

    def __init__(self):
        self.display = _xlib.XOpenDisplay(os.environ["DISPLAY"].encode())
        if not self.display:
            raise RuntimeError("cannot open the X display")
        self.root = _xlib.XDefaultRootWindow(self.display)

    def close(self):
        if self.display:
            _xlib.XCloseDisplay(self.display)
            self.display = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def rgb(self, x: int, y: int, w: int = 1, h: int = 1) -> bytes:
        """RGB bytes of a root-window rectangle (root coordinates), rows from the top."""
        pointer = _xlib.XGetImage(self.display, self.root, x, y, w, h, _ALL_PLANES, _ZPIXMAP)
        if not pointer:
            raise RuntimeError(f"XGetImage failed for {w}x{h}+{x}+{y}")
        image = _XImage.from_address(pointer)
        try:
            if image.bits_per_pixel != 32:
                raise RuntimeError(f"unexpected {image.bits_per_pixel} bits per pixel")
            raw = ctypes.string_at(image.data, image.bytes_per_line * h)
        finally:
            _xlib.XFree(ctypes.c_void_p(image.data))
            _xlib.XFree(ctypes.c_void_p(pointer))
        stride = image.bytes_per_line
        rows = raw if stride == 4 * w else b"".join(raw[r * stride: r * stride + 4 * w] for r in range(h))
        rgb = bytearray(3 * w * h)
        rgb[0::3], rgb[1::3], rgb[2::3] = rows[2::4], rows[1::4], rows[0::4]  # BGRX -> RGB
        return bytes(rgb)

    def pixel(self, x: int, y: int) -> tuple[int, int, int]:
        return tuple(self.rgb(x, y))

