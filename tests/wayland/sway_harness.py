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

from harness import make_env, wait_until  # noqa: E402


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


def sway_seats() -> list[dict]:
    return json.loads(subprocess.run(["swaymsg", "-r", "-t", "get_seats"], capture_output=True, text=True,
                                     check=True, timeout=30).stdout)


def grim_digest(output: str) -> tuple[int, int, str]:
    """Size and SHA-256 of the RGB bytes grim reads of one output."""
    width, height, pixels = grim(["-o", output])
    return width, height, hashlib.sha256(pixels).hexdigest()


def grim(args: list[str]) -> tuple[int, int, bytes]:
    """Width, height and RGB bytes of what grim reads."""
    ppm = subprocess.run(["grim", "-t", "ppm", *args, "-"], capture_output=True, check=True, timeout=30).stdout
    magic, width, height, _max, _rest = ppm.split(maxsplit=4)
    assert magic == b"P6", magic
    w, h = int(width), int(height)
    # From the end: the pixels may start with bytes a split takes for white space.
    return w, h, ppm[len(ppm) - w * h * 3:]


def grim_rgb(rect: tuple[int, int, int, int]) -> bytes:
    """The RGB bytes grim reads of a rectangle of the layout (logical pixels, scale 1)."""
    x, y, w, h = rect
    width, height, pixels = grim(["-g", f"{x},{y} {w}x{h}"])
    assert (width, height) == (w, h), (width, height)
    return pixels


def solid_digest(colour: str, w: int, h: int) -> str:
    value = int(colour[1:], 16)
    return hashlib.sha256(bytes([value >> 16, value >> 8 & 255, value & 255]) * (w * h)).hexdigest()


def set_backgrounds(colours: dict[str, str]) -> None:
    """Paints each named output one colour; returns once grim reads them so."""
    for name, colour in colours.items():
        set_background(name, colour)
    for name, colour in colours.items():
        wait_until(lambda: shows_solid(name, colour), message=f"{name} painted {colour}")


def set_background(output: str, colour: str) -> None:
    subprocess.run(["swaymsg", "output", output, "bg", colour, "solid_color"], check=True, capture_output=True)


def shows_solid(output: str, colour: str) -> bool:
    w, h, digest = grim_digest(output)
    return digest == solid_digest(colour, w, h)


def wtype(*args: str) -> None:
    """Keys through the compositor's virtual keyboard, to whichever surface has the keyboard."""
    subprocess.run(["wtype", *args], check=True, timeout=30)


def sway_windows() -> list[dict]:
    """The clients' windows in sway's tree (name, pid, rect, focused)."""
    tree = json.loads(subprocess.run(["swaymsg", "-r", "-t", "get_tree"], capture_output=True, text=True,
                                     check=True, timeout=30).stdout)
    found = []

    def walk(node):
        if node.get("pid"):
            found.append(node)
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            walk(child)
    walk(tree)
    return found


def layout_extent() -> tuple[int, int]:
    """The width and height of the box around every output, in logical pixels."""
    rects = [o["rect"] for o in sway_outputs()]
    return max(r["x"] + r["width"] for r in rects), max(r["y"] + r["height"] for r in rects)
