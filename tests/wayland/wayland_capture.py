"""What the Wayland capture tests share: a capture started and waited for on every output."""

from __future__ import annotations

from capture_helpers import DETECT_HINT, FROZEN_DIGEST_JS, start_capture, status
from harness import wait_until
from sway_harness import sway_outputs

# Each output its own colour, every channel different, so swapped channels or outputs show.
COLOURS = {"HEADLESS-1": "#336699", "HEADLESS-2": "#c08040"}


def freeze_outputs(app, start=start_capture) -> dict[str, str]:
    """Asks for a capture (the command-line client by default) and waits until every output's overlay is in
    detect and one of them has the keyboard; answers the overlay label of each output by name."""
    start(app)
    labels = {o["name"]: f"overlay-{index}" for index, o in enumerate(sway_outputs())}
    for label in labels.values():
        wait_until(lambda: status(app, label) == ["", DETECT_HINT], message=f"{label} in detect")
    # The compositor hands the keyboard over a moment after the overlays show; keys before that go elsewhere.
    wait_until(lambda: any(app.eval("return document.hasFocus();", label=label) for label in labels.values()),
               message="an overlay with the keyboard")
    return labels


def assert_frozen_as_read(app, labels: dict[str, str], read: dict[str, tuple[int, int, str]]):
    """Each overlay's frozen image is what grim read of its output: size, every pixel, opaque."""
    for name, label in labels.items():
        frozen = app.eval(FROZEN_DIGEST_JS, label=label)
        w, h, digest = read[name]
        assert (frozen["w"], frozen["h"], frozen["alpha"], frozen["digest"]) == (w, h, True, digest), name


SEEN_POINTER_JS = """
    if (!window.__seenPointer) addEventListener("pointermove", () => window.__seenPointer = true, true);
    return window.__seenPointer === true;"""


def drag_on_overlay(app, mouse, label: str, start, end):
    """A drag on an overlay once its page sees the pointer: the compositor takes a shown overlay's input
    region with its next frame, and a press before that reaches the window beneath."""
    nudge = [0]

    def seen():
        nudge[0] ^= 1
        mouse.move(start[0] + nudge[0], start[1])
        return app.eval(SEEN_POINTER_JS, label=label)
    wait_until(seen, message=f"{label} to see the pointer")
    mouse.drag(start, end)
