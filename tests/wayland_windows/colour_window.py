#!/usr/bin/python3
"""A plain GTK window of one colour for the Wayland tests: title, r,g,b, and a file it counts its presses in."""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

title, colour, presses = sys.argv[1], [int(c) / 255 for c in sys.argv[2].split(",")], sys.argv[3]
count = 0


def draw(_widget, cr):
    cr.set_source_rgb(*colour)
    cr.paint()
    return True


def pressed(_widget, _event):
    global count
    count += 1
    with open(presses, "w") as out:
        out.write(str(count))
    return True


window = Gtk.Window(title=title)
window.set_default_size(200, 150)
area = Gtk.DrawingArea()
area.add_events(Gdk.EventMask.BUTTON_PRESS_MASK)
area.connect("draw", draw)
area.connect("button-press-event", pressed)
window.add(area)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
