"""The floor for any capture: one XShmGetImage of the whole root window, through ctypes."""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import time

_xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
_xext = ctypes.CDLL(ctypes.util.find_library("Xext"))
_libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)

_xlib.XOpenDisplay.restype = ctypes.c_void_p
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xlib.XDefaultScreen.argtypes = [ctypes.c_void_p]
_xlib.XDefaultRootWindow.restype = ctypes.c_ulong
_xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_xlib.XDefaultVisual.restype = ctypes.c_void_p
_xlib.XDefaultVisual.argtypes = [ctypes.c_void_p, ctypes.c_int]
_xlib.XDefaultDepth.argtypes = [ctypes.c_void_p, ctypes.c_int]
_xlib.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
_xlib.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
_xlib.XFree.argtypes = [ctypes.c_void_p]


class _SegmentInfo(ctypes.Structure):
    _fields_ = [("shmseg", ctypes.c_ulong), ("shmid", ctypes.c_int), ("shmaddr", ctypes.c_void_p),
                ("readOnly", ctypes.c_int)]


class _ImageHead(ctypes.Structure):
    # The leading fields of an XImage, enough to size the segment.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int)]


_xext.XShmQueryExtension.argtypes = [ctypes.c_void_p]
_xext.XShmCreateImage.restype = ctypes.c_void_p
_xext.XShmCreateImage.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_void_p,
                                  ctypes.POINTER(_SegmentInfo), ctypes.c_uint, ctypes.c_uint]
_xext.XShmAttach.argtypes = [ctypes.c_void_p, ctypes.POINTER(_SegmentInfo)]
_xext.XShmDetach.argtypes = [ctypes.c_void_p, ctypes.POINTER(_SegmentInfo)]
_xext.XShmGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                               ctypes.c_ulong]
_libc.shmget.argtypes = [ctypes.c_int, ctypes.c_size_t, ctypes.c_int]
_libc.shmat.restype = ctypes.c_void_p
_libc.shmat.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
_libc.shmdt.argtypes = [ctypes.c_void_p]
_libc.shmctl.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_void_p]

_ZPIXMAP = 2
_IPC_PRIVATE = 0
_IPC_CREAT = 0o1000
_IPC_RMID = 0
_ALL_PLANES = 0xFFFFFFFF


def time_root_grabs(count: int) -> list[float]:
    """Milliseconds each of `count` XShmGetImage calls of the root took, into one attached segment."""
    dpy = _xlib.XOpenDisplay(os.environ["DISPLAY"].encode())
    if not dpy:
        raise RuntimeError("cannot open the X display")
    info = _SegmentInfo(shmid=-1)
    image = None
    try:
        if not _xext.XShmQueryExtension(dpy):
            raise RuntimeError("the X server has no MIT-SHM")
        screen = _xlib.XDefaultScreen(dpy)
        w, h = _xlib.XDisplayWidth(dpy, screen), _xlib.XDisplayHeight(dpy, screen)
        image = _xext.XShmCreateImage(dpy, _xlib.XDefaultVisual(dpy, screen), _xlib.XDefaultDepth(dpy, screen),
                                      _ZPIXMAP, None, ctypes.byref(info), w, h)
        if not image:
            raise RuntimeError("XShmCreateImage failed")
        head = _ImageHead.from_address(image)
        info.shmid = _libc.shmget(_IPC_PRIVATE, head.bytes_per_line * h, _IPC_CREAT | 0o600)
        if info.shmid < 0:
            raise OSError(ctypes.get_errno(), "shmget failed")
        info.shmaddr = _libc.shmat(info.shmid, None, 0)
        head.data = info.shmaddr
        if not _xext.XShmAttach(dpy, ctypes.byref(info)):
            raise RuntimeError("XShmAttach failed")
        root = _xlib.XDefaultRootWindow(dpy)
        times = []
        for _ in range(count):
            start = time.perf_counter()
            if not _xext.XShmGetImage(dpy, root, image, 0, 0, _ALL_PLANES):
                raise RuntimeError("XShmGetImage failed")
            times.append((time.perf_counter() - start) * 1000)
        _xext.XShmDetach(dpy, ctypes.byref(info))
        return times
    finally:
        if info.shmaddr:
            _libc.shmdt(ctypes.c_void_p(info.shmaddr))
        if info.shmid >= 0:
            _libc.shmctl(info.shmid, _IPC_RMID, None)
        if image:
            _xlib.XFree(ctypes.c_void_p(image))
        _xlib.XCloseDisplay(dpy)
