"""Keys held system-wide by another X client, as a program that got there first would hold them."""

from __future__ import annotations

import contextlib

from Xlib import X, XK, display, error


@contextlib.contextmanager
def held_key(key: str, modifiers: int = 0):
    """Grabs the key (an X keysym name such as "F3") on the root window for the duration, on its own connection."""
    d = display.Display()
    try:
        root = d.screen().root
        keycode = d.keysym_to_keycode(XK.string_to_keysym(key))
        assert keycode, f"the keyboard has no {key}"
        refused = error.CatchError(error.BadAccess)
        root.grab_key(keycode, modifiers, False, X.GrabModeAsync, X.GrabModeAsync, onerror=refused)
        d.sync()
        assert refused.get_error() is None, f"{key} is held by someone else already"
        yield
    finally:
        d.close()
