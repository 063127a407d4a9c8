"""`veltrox capture` on sway: both outputs frozen into the overlays, exactly as grim read them before."""

from __future__ import annotations

import pytest

from wayland_capture import assert_frozen_as_read, freeze_outputs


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
