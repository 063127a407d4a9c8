"""The web engine's own floor: PSS of a process showing one blank WebKitGTK 4.1 view (set up as the app
sets its views: software drawing, document-viewer cache model) and of the engine processes it starts.
The app's idle figure cannot go below this; memory_bench.py prints the app's.

  scripts/with-display.sh /usr/bin/python3 bench/engine_floor.py
Prints figures; never passes or fails.
"""

from __future__ import annotations

import os
import subprocess
import sys
import time

from process_memory import pss_by_process_mb

VIEW = """
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2

context = WebKit2.WebContext.new()
context.set_cache_model(WebKit2.CacheModel.DOCUMENT_VIEWER)
settings = WebKit2.Settings()
settings.set_hardware_acceleration_policy(WebKit2.HardwareAccelerationPolicy.NEVER)
view = WebKit2.WebView(web_context=context, settings=settings)
view.load_html("<!doctype html><title>floor</title><p>floor</p>", "about:blank")
window = Gtk.Window()
window.set_default_size(800, 600)
window.add(view)
window.show_all()
Gtk.main()
"""
SETTLE_S = 6.0


def main() -> int:
    shown = subprocess.Popen([sys.executable, "-c", VIEW], env=dict(os.environ))
    try:
        time.sleep(SETTLE_S)
        figures = pss_by_process_mb(shown.pid)
        parts = ", ".join(f"{name} {mb:.1f}" for name, mb in sorted(figures.items()))
        print(f"one blank web view, after {SETTLE_S:.0f} s: total {sum(figures.values()):.1f} MB PSS ({parts})")
        print("(the first process is Python with GTK; the app's own process carries its core and windows instead)")
    finally:
        shown.terminate()
        shown.wait(10)
    return 0


if __name__ == "__main__":
    sys.exit(main())
