#!/usr/bin/python3
"""A plain GTK window for the Wayland tests that shows whether keys reach it: it paints the first colour, turns
to the second and back with every key press, and appends each key's name to a file.

  key_window.py TITLE R,G,B R,G,B KEYS_FILE
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

title, keys_file = sys.argv[1], sys.argv[4]
colours = [[int(c) / 255 for c in arg.split(",")] for arg in sys.argv[2:4]]
presses = 0


def draw(_widget, cr):
    cr.set_source_rgb(*colours[presses % 2])
    cr.paint()
    return True


def typed(_widget, event):
    global presses
    presses += 1
    with open(keys_file, "a") as out:
        out.write(Gdk.keyval_name(event.keyval) + "\n")
    area.queue_draw()
    return True


window = Gtk.Window(title=title)
area = Gtk.DrawingArea()
area.connect("draw", draw)
window.add(area)
window.connect("key-press-event", typed)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
