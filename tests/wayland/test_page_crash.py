"""A web process that dies during a capture on sway: both outputs show the live desktop again, the keyboard
goes back to the window that had it, and the next capture works."""

from __future__ import annotations

import contextlib
import subprocess
import sys
from pathlib import Path

from harness import wait_until
from sway_harness import set_background, set_backgrounds, shows_solid, sway_windows, wtype
from wayland_capture import freeze_outputs
from web_process import kill_web_process, web_process

KEY_WINDOW = Path(__file__).with_name("key_window.py")
BEFORE, AFTER = "#336699", "#c08040"
WINDOW, TYPED = "#20a060", "#a02060"


def rgb_arg(colour: str) -> str:
    return ",".join(str(int(colour[i:i + 2], 16)) for i in (1, 3, 5))


@contextlib.contextmanager
def key_window(keys: Path):
    """A GTK window filling the left output with the keyboard, turning TYPED at its first key."""
    subprocess.run(["swaymsg", "focus", "output", "HEADLESS-1"], check=True, capture_output=True)
    proc = subprocess.Popen([sys.executable, str(KEY_WINDOW), "keys", rgb_arg(WINDOW), rgb_arg(TYPED), str(keys)])
    try:
        wait_until(lambda: any(w["pid"] == proc.pid and w["focused"] for w in sway_windows()),
                   message="the key window focused")
        wait_until(lambda: shows_solid("HEADLESS-1", WINDOW), message="the key window drawn")
        yield proc
    finally:
        proc.kill()
        proc.wait(10)


def typed(keys: Path) -> list[str]:
    return keys.read_text().split() if keys.exists() else []


def test_a_dead_web_process_during_a_capture_frees_the_outputs_and_the_keyboard(wayland_app, tmp_path):
    app, keys = wayland_app, tmp_path / "keys"
    set_backgrounds({"HEADLESS-1": BEFORE, "HEADLESS-2": BEFORE})
    with key_window(keys):
        freeze_outputs(app)
        # Under the overlays, so only their going shows it.
        set_background("HEADLESS-2", AFTER)
        dead = kill_web_process(app)
        assert "reloading them" in app.wait_for_line("web pages lost (")
        wait_until(lambda: shows_solid("HEADLESS-2", AFTER), message="the right output live again")
        wtype("k")
        wait_until(lambda: typed(keys) == ["k"], message="the key reaching the window that had the keyboard")
        wait_until(lambda: shows_solid("HEADLESS-1", TYPED), message="the left output live, showing the key")
        wait_until(lambda: web_process(app) not in (None, dead), message="a new web process")

        freeze_outputs(app)
        set_background("HEADLESS-2", BEFORE)
        wtype("-k", "Escape")
        wait_until(lambda: shows_solid("HEADLESS-2", BEFORE), message="Escape to close the overlays")
        wtype("k")
        wait_until(lambda: typed(keys) == ["k", "k"], message="the keyboard back at the window; Escape not in it")
    set_backgrounds({"HEADLESS-1": "#000000", "HEADLESS-2": "#000000"})
