"""Scroll capture on sway: the app turns the wheel through the compositor's virtual pointer over a real
scrolling window on the right output, and the stitched picture is the window's whole content exactly."""

from __future__ import annotations

import subprocess
from pathlib import Path

import cairo
import pytest

from capture_helpers import status
from harness import start_app, stop_app, wait_until, write_settings
from scroll_helpers import BODY, FOOTER, HEADER, reference, rgb_rows, statuses, target
from sway_harness import grim_rgb, sway_windows, wayland_env, wtype
from wayland_capture import drag_on_overlay, freeze_outputs

TITLE = "scroll target"
NO_CLIPBOARD = "스크롤 캡처 결과를 처리하지 못했습니다: 클립보드를 쓸 수 없습니다"


@pytest.fixture(scope="module")
def scroll_app(tmp_path_factory):
    """One app for the module, saving every result into its own folder as well as copying it."""
    root = tmp_path_factory.mktemp("scroll-app")
    env = wayland_env(root)
    write_settings(env, {"auto_save": True, "quick_save_dir": str(root / "saved")})
    app = start_app(env, root / "app.stderr", x11_window=False)
    app.extra["saved"] = root / "saved"
    yield app
    assert stop_app(app) == 0, app.stderr()


@pytest.fixture(scope="module", autouse=True)
def floating_targets():
    # Tiled, the window would fill its output; floating, it keeps the size it asks for.
    subprocess.run(["swaymsg", f'for_window [title="^{TITLE}$"] floating enable'], check=True, capture_output=True)


def placed_target(rect, expected_view: bytes):
    """The target moved to rect (layout pixels) and showing its first screen there."""
    x, y, w, h = rect
    window = wait_until(lambda: next((n for n in sway_windows() if n["name"] == TITLE), None),
                        message="the target in sway's tree")
    subprocess.run(["swaymsg", f'[con_id={window["id"]}] move absolute position {x} {y}'], check=True,
                   capture_output=True)
    wait_until(lambda: grim_rgb(rect) == expected_view, message=f"the target's first screen at {rect}")


def saved_picture(folder: Path) -> cairo.ImageSurface | None:
    files = sorted(folder.glob("*.png")) if folder.is_dir() else []
    return cairo.ImageSurface.create_from_png(str(files[-1])) if len(files) == 1 else None


def test_automatic_scrolling_on_the_right_output_gives_the_whole_content_exactly(scroll_app, mouse, tmp_path):
    app = scroll_app
    rect = (1280 + 300, 100, 600, 500)
    x, y, w, h = rect
    height, expected = reference(tmp_path, w)
    row, visible = w * 3, h - HEADER - FOOTER
    first_view = expected[:(HEADER + visible) * row] + expected[(height - FOOTER) * row:]
    with target(f"{w}x{h}+0+0") as window:
        placed_target(rect, first_view)
        labels = freeze_outputs(app)
        drag_on_overlay(app, mouse, labels["HEADLESS-2"], (x, y), (x + w, y + h))
        wait_until(lambda: status(app, labels["HEADLESS-2"])[0] == f"{w} × {h} px", message=f"the selection {rect}")
        wtype("-M", "ctrl", "l", "-m", "ctrl")
        picture = wait_until(lambda: saved_picture(app.extra["saved"]) or NO_CLIPBOARD in app.stderr(), timeout=120,
                             message="the stitched picture saved")
        if picture is True:
            # The result is saved and pinned only once it is on the clipboard.
            pytest.skip("this build has no clipboard on Wayland yet")
        assert window.offset == BODY - visible, "scrolled to the very end"
    assert statuses(app)[-1] == "bottom", app.stderr()
    assert (picture.get_width(), picture.get_height()) == (w, height)
    assert rgb_rows(picture) == expected, "header and footer once, every body row once, nothing else"
