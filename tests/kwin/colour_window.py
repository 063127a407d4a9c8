#!/usr/bin/env python3
"""A Wayland window covering the output in known colours; prints "ready" once the compositor has shown it.

Arguments: [--monitor=N] then one or more colours as R G B triples. One colour fills the window; more are laid out in a
grid of two columns, row by row (four make quadrants), so a flipped or transposed picture shows.
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

args = sys.argv[1:]
monitor = int(args.pop(0).split("=")[1]) if args and args[0].startswith("--monitor=") else None
values = [int(v) for v in args]
colours = [values[i:i + 3] for i in range(0, len(values), 3)]
columns = 1 if len(colours) == 1 else 2
rows = -(-len(colours) // columns)
window = Gtk.Window()
window.set_decorated(False)
area = Gtk.DrawingArea()
window.add(area)
draws = 0


def draw(widget, cr):
    global draws
    width, height = widget.get_allocated_width(), widget.get_allocated_height()
    for index, (red, green, blue) in enumerate(colours):
        column, row = index % columns, index // columns
        # Whole-pixel edges: nothing is blended where two colours meet.
        x0, x1 = width * column // columns, width * (column + 1) // columns
        y0, y1 = height * row // rows, height * (row + 1) // rows
        cr.set_source_rgb(red / 255, green / 255, blue / 255)
        cr.rectangle(x0, y0, x1 - x0, y1 - y0)
        cr.fill()
    draws += 1
    # The second frame is drawn only after the compositor asked for it, so the first is on screen.
    if draws == 1:
        GLib.idle_add(lambda: area.queue_draw() or False)
    elif draws == 2:
        print("ready", flush=True)


area.connect("draw", draw)
window.connect("destroy", Gtk.main_quit)
if monitor is None:
    window.fullscreen()
else:
    window.fullscreen_on_monitor(window.get_screen(), monitor)
window.show_all()
Gtk.main()
