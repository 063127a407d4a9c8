"""Outputs laid out with the first one on the right: each overlay still covers the output it froze."""

from __future__ import annotations

import math
import subprocess

import pytest

from capture_helpers import DETECT_HINT, status
from harness import run_client, wait_until
from sway_harness import sway_outputs

# Every channel different, so an overlay on the wrong output shows.
COLOURS = {"HEADLESS-1": (0x33, 0x66, 0x99), "HEADLESS-2": (0xC0, 0x80, 0x40)}


def pixel_at_quarter(output: str) -> tuple[int, int, int]:
    """One pixel a quarter into the output, clear of the overlay's hint in its middle."""
    ppm = subprocess.run(["grim", "-t", "ppm", "-o", output, "-"], capture_output=True, check=True, timeout=30).stdout
    _magic, width, height, _max, pixels = ppm.split(maxsplit=4)
    at = (int(height) // 4 * int(width) + int(width) // 4) * 3
    return tuple(pixels[at:at + 3])


def swaymsg(*words: str) -> None:
    subprocess.run(["swaymsg", *words], check=True, capture_output=True, timeout=30)


@pytest.fixture
def first_output_on_the_right():
    width = next(o["rect"]["width"] for o in sway_outputs() if o["name"] == "HEADLESS-1")
    swaymsg("output", "HEADLESS-2", "position", "0", "0")
    swaymsg("output", "HEADLESS-1", "position", str(width), "0")
    for name, (r, g, b) in COLOURS.items():
        swaymsg("output", name, "bg", f"#{r:02x}{g:02x}{b:02x}", "solid_color")
    wait_until(lambda: {o["name"]: o["rect"]["x"] for o in sway_outputs()} == {"HEADLESS-2": 0, "HEADLESS-1": width},
               message="outputs swapped")
    wait_until(lambda: all(pixel_at_quarter(n) == c for n, c in COLOURS.items()), message="outputs painted")
    yield
    swaymsg("output", "HEADLESS-1", "position", "0", "0")
    swaymsg("output", "HEADLESS-2", "position", str(width), "0")
    for name in COLOURS:
        swaymsg("output", name, "bg", "#000000", "solid_color")


def nearest_colour(pixel: tuple[int, int, int]) -> str:
    """The output whose colour points the same way: dimming scales a colour, it does not turn it."""
    def cosine(colour):
        dot = sum(p * c for p, c in zip(pixel, colour))
        return dot / (math.hypot(*pixel) * math.hypot(*colour) or 1)
    return max(COLOURS, key=lambda name: cosine(COLOURS[name]))


def test_each_overlay_covers_the_output_it_froze(first_output_on_the_right, wayland_app):
    result = run_client(wayland_app.env, "capture")
    assert (result.returncode, result.stderr) == (0, ""), result.stderr
    for index in range(len(COLOURS)):
        wait_until(lambda: status(wayland_app, f"overlay-{index}") == ["", DETECT_HINT], message=f"overlay-{index} in detect")
    for name in COLOURS:
        shown = wait_until(lambda: (p := pixel_at_quarter(name)) != COLOURS[name] and p, message=f"{name} dimmed")
        assert nearest_colour(shown) == name, (name, shown)
    assert wayland_app.invoke("cancel_capture", label="overlay-0") == {"ok": None}
