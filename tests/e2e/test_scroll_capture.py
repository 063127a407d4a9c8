"""Scroll captures of a real scrolling window: run to its end by the app's own wheel, over the whole monitor
(the control window must not end up in the picture), and driven by hand."""

from __future__ import annotations

import pytest

from capture_helpers import ROOT, xdotool
from harness import make_env, start_app, stop_app, wait_until, window_rect
from pin_helpers import close_all_pins, pin_labels
from scroll_helpers import (
    BODY,
    FOOTER,
    HEADER,
    STEP,
    clear_clipboard,
    control_window,
    pointer,
    reference,
    rgb_rows,
    scroll_capture,
    statuses,
    target,
    wait_result,
)


@pytest.fixture(scope="module")
def scroll_app(tmp_path_factory):
    root = tmp_path_factory.mktemp("scroll-app")
    app = start_app(make_env(root), root / "app.stderr")
    yield app
    assert stop_app(app) == 0, app.stderr()


@pytest.fixture
def app(scroll_app):
    yield scroll_app
    close_all_pins(scroll_app)


@pytest.mark.parametrize("geometry, region", [
    # A window in the middle of the screen, its whole content selected; the control window goes below.
    ("700x720+300+120", (300, 120, 700, 720)),
    # The whole monitor: the control window lies inside the region.
    ("1920x1080+0+0", ROOT),
], ids=["window", "whole-monitor"])
def test_automatic_scrolling_to_the_end_gives_the_whole_content_exactly(app, tmp_path, geometry, region):
    height, expected = reference(tmp_path, region[2])
    clear_clipboard()
    before = set(pin_labels(app))
    with target(geometry) as window:
        started_at = scroll_capture(app, region)
        if region == ROOT:
            wait_until(lambda: (w := control_window(app)) and window_rect(w)[1] == 12,
                       message="the control window inside the region, 12 pixels below its top")
        picture, _label = wait_result(app, tmp_path, before)
        assert window.offset == BODY - (region[3] - HEADER - FOOTER), "scrolled to the very end"
    assert statuses(app)[-1] == "bottom"
    assert (picture.get_width(), picture.get_height()) == (region[2], height)
    assert rgb_rows(picture) == expected, "header and footer once, every body row once, nothing else"
    assert pointer() == started_at, "the pointer is back where it was"


def test_manual_scrolling_by_hand_then_finish(app, tmp_path):
    geometry, region = "600x500+400+200", (400, 200, 600, 500)
    height, expected = reference(tmp_path, region[2])
    width, visible = region[2], region[3] - HEADER - FOOTER
    clear_clipboard()
    before = set(pin_labels(app))
    with target(geometry) as window:
        scroll_capture(app, region)
        app.invoke("set_scroll_auto", {"enabled": False}, label="scroll-ctl")
        wait_until(lambda: statuses(app) and "자동=false" in app.stderr_lines()[-1], message="manual mode")
        xdotool("mousemove", str(region[0] + 100), str(region[1] + 100))
        for _ in range(12):
            stitched, offset = statuses(app).count("ok"), window.offset
            xdotool("click", "5")
            wait_until(lambda: window.offset == offset + STEP, message="the target scrolled by one click")
            wait_until(lambda: statuses(app).count("ok") == stitched + 1, message="that frame stitched")
        app.invoke("finish_scroll_capture", label="scroll-ctl")
        picture, _label = wait_result(app, tmp_path, before)
        end = window.offset + visible
    assert (picture.get_width(), picture.get_height()) == (width, HEADER + end + FOOTER)
    row = width * 3
    assert rgb_rows(picture) == expected[:(HEADER + end) * row] + expected[(height - FOOTER) * row:], \
        "the header, every body row seen down to the last frame, and the footer"
