#!/usr/bin/env python3
"""A Wayland window covering the output in one colour; prints "ready" once the compositor has shown it."""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

red, green, blue = (int(v) for v in sys.argv[1:4])
window = Gtk.Window()
window.set_decorated(False)
area = Gtk.DrawingArea()
window.add(area)
draws = 0


def draw(_widget, cr):
    global draws
    cr.set_source_rgb(red / 255, green / 255, blue / 255)
    cr.paint()
    draws += 1
    # The second frame is drawn only after the compositor asked for it, so the first is on screen.
    if draws == 1:
        GLib.idle_add(lambda: area.queue_draw() or False)
    elif draws == 2:
        print("ready", flush=True)


area.connect("draw", draw)
window.connect("destroy", Gtk.main_quit)
window.fullscreen()
window.show_all()
Gtk.main()
