"""What the Wayland capture tests share: a capture started and waited for on every output."""

from __future__ import annotations

from capture_helpers import DETECT_HINT, start_capture, status
from harness import wait_until
from sway_harness import sway_outputs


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
