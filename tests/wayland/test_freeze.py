"""`veltrox capture` on sway: both outputs frozen into the overlays, exactly as grim read them before."""

from __future__ import annotations

import hashlib
import subprocess

import pytest

from capture_helpers import DETECT_HINT, FROZEN_DIGEST_JS, status
from harness import run_client, wait_until
from sway_harness import grim_digest, sway_outputs

# Each output its own colour, every channel different, so swapped channels or outputs show.
COLOURS = {"HEADLESS-1": "#336699", "HEADLESS-2": "#c08040"}


@pytest.fixture
def coloured_outputs():
    names = [o["name"] for o in sway_outputs()]
    assert sorted(names) == sorted(COLOURS), names
    for name, colour in COLOURS.items():
        subprocess.run(["swaymsg", "output", name, "bg", colour, "solid_color"], check=True, capture_output=True)
    want = {}
    for name, colour in COLOURS.items():
        value = int(colour[1:], 16)
        pixel = bytes([value >> 16, value >> 8 & 255, value & 255])
        def painted():
            w, h, digest = grim_digest(name)
            return digest == hashlib.sha256(pixel * (w * h)).hexdigest() and (w, h, digest)
        want[name] = wait_until(painted, message=f"{name} painted {colour}")
    yield want
    for name in COLOURS:
        subprocess.run(["swaymsg", "output", name, "bg", "#000000", "solid_color"], capture_output=True)


@pytest.mark.parametrize("path", ["screencopy", "portal"])
def test_capture_freezes_both_outputs_as_grim_read_them(app_env, tmp_path, path, coloured_outputs, request):
    app_env["VELTROX_WAYLAND_GRAB"] = path
    app = request.getfixturevalue("wayland_app")
    assert f"Wayland: capture={path} " in app.stderr()
    result = run_client(app.env, "capture")
    assert (result.returncode, result.stderr) == (0, ""), result.stderr
    order = [o["name"] for o in sway_outputs()]
    for index, name in enumerate(order):
        label = f"overlay-{index}"
        wait_until(lambda: status(app, label) == ["", DETECT_HINT], message=f"{label} in detect")
        frozen = app.eval(FROZEN_DIGEST_JS, label=label)
        w, h, digest = coloured_outputs[name]
        assert (frozen["w"], frozen["h"], frozen["alpha"], frozen["digest"]) == (w, h, True, digest), name
    assert app.invoke("cancel_capture", label="overlay-0") == {"ok": None}
