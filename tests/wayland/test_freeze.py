"""`veltrox capture` on sway: both outputs frozen into the overlays, exactly as grim read them before."""

from __future__ import annotations

import pytest

from capture_helpers import FROZEN_DIGEST_JS
from sway_harness import grim_digest, set_backgrounds, sway_outputs
from wayland_capture import freeze_outputs

# Each output its own colour, every channel different, so swapped channels or outputs show.
COLOURS = {"HEADLESS-1": "#336699", "HEADLESS-2": "#c08040"}


@pytest.fixture
def coloured_outputs():
    names = [o["name"] for o in sway_outputs()]
    assert sorted(names) == sorted(COLOURS), names
    set_backgrounds(COLOURS)
    yield {name: grim_digest(name) for name in COLOURS}
    set_backgrounds({name: "#000000" for name in COLOURS})


def assert_frozen_as_read(app, labels: dict[str, str], read: dict[str, tuple[int, int, str]]):
    for name, label in labels.items():
        frozen = app.eval(FROZEN_DIGEST_JS, label=label)
        w, h, digest = read[name]
        assert (frozen["w"], frozen["h"], frozen["alpha"], frozen["digest"]) == (w, h, True, digest), name


@pytest.mark.parametrize("path, outputs_changed", [
    ("screencopy", "before the start"),
    ("portal", "before the start"),
    # The compositor tells its clients about every output again when one changes.
    ("screencopy", "after the start"),
])
def test_capture_freezes_both_outputs_as_grim_read_them(app_env, path, outputs_changed, request):
    app_env["VELTROX_WAYLAND_GRAB"] = path
    read = request.getfixturevalue("coloured_outputs") if outputs_changed == "before the start" else None
    app = request.getfixturevalue("wayland_app")
    read = read or request.getfixturevalue("coloured_outputs")
    assert f"Wayland: capture={path} " in app.stderr()
    assert_frozen_as_read(app, freeze_outputs(app), read)
    assert app.invoke("cancel_capture", label="overlay-0") == {"ok": None}
