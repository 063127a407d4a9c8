"""The app's environment on the headless sway of scripts/with-sway.sh, and what sway and grim read there.

Shared by the Wayland tests and benchmarks; stdlib only, beside the end-to-end harness.
"""

from __future__ import annotations

import hashlib
import json
import os
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))

from harness import make_env  # noqa: E402


def wayland_env(root: Path) -> dict:
    """make_env's private folders, still reaching the compositor, whose socket is in the harness's runtime folder."""
    display = os.environ["WAYLAND_DISPLAY"]
    if not os.path.isabs(display):
        display = os.path.join(os.environ["XDG_RUNTIME_DIR"], display)
    env = make_env(root)
    env["WAYLAND_DISPLAY"] = display
    for name in ("DISPLAY", "GDK_BACKEND", "VELTROX_WAYLAND_GRAB"):
        env.pop(name, None)
    return env


def sway_outputs() -> list[dict]:
    """The active outputs as sway lists them (name, rect, scale, current_mode), in sway's order."""
    listed = json.loads(subprocess.run(["swaymsg", "-r", "-t", "get_outputs"], capture_output=True, text=True,
                                       check=True, timeout=30).stdout)
    return [o for o in listed if o.get("active")]


def grim_digest(output: str) -> tuple[int, int, str]:
    """Size and SHA-256 of the RGB bytes grim reads of one output."""
    ppm = subprocess.run(["grim", "-t", "ppm", "-o", output, "-"], capture_output=True, check=True, timeout=30).stdout
    magic, width, height, _max, pixels = ppm.split(maxsplit=4)
    assert magic == b"P6", magic
    return int(width), int(height), hashlib.sha256(pixels).hexdigest()
