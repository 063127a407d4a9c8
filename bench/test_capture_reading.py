"""How the capture benchmark reads "frozen" and "dimmed" off sampled screen reads.

Run with: /usr/bin/python3 -m pytest -q bench/test_capture_reading.py
"""

import pytest

from capture_bench import read_screen
from capture_helpers import dimmed
from desktop_animator import colour_of

POINTS = 3
DIM = dimmed(colour_of(7))


def reads(*colours_ms):
    return [(ms / 1000, (colour,) * POINTS) for ms, colour in colours_ms]


# The animator drew frame k at k ms; the request was at 0.
FRAMES = [(k, k / 1000) for k in range(200)]


@pytest.mark.parametrize("samples, expected", [
    # Straight from the live desktop to the dimmed overlay: frozen when the dimming shows.
    (reads((1, colour_of(1)), (5, colour_of(5)), (20, DIM), (40, DIM)), (20, 20)),
    # A frozen frame undimmed first: frozen from the first read after the animator drew the next frame.
    (reads((5, colour_of(6)), (7.5, colour_of(7)), (9, colour_of(7)), (30, colour_of(7)), (50, DIM)), (9, 50)),
    # The selection later shows the frozen frame undimmed again: still the same capture.
    (reads((3, colour_of(3)), (10, DIM), (15, colour_of(7)), (30, DIM)), (10, 10)),
    # The dimming reaches the points one paint after another over the frozen frame: frozen all along.
    (reads((5, colour_of(6)), (9, colour_of(7)), (30, colour_of(7))) + [(0.04, (DIM, colour_of(7), colour_of(7)))]
     + reads((50, DIM)), (9, 40)),
    # The screen went back to following the desktop: never settled.
    (reads((3, colour_of(3)), (10, DIM), (15, colour_of(15))), (None, None)),
    # Dimmed, but of another frame than the one shown undimmed after it: not one capture.
    (reads((3, DIM), (10, colour_of(90))), (None, None)),
])
def test_frozen_and_dimmed_times(samples, expected):
    frozen, dimmed_ms, _ = read_screen(samples, 0.0, FRAMES)
    assert (frozen and round(frozen), dimmed_ms and round(dimmed_ms)) == expected


def test_reads_neither_frames_nor_dimmed_are_counted():
    samples = reads((1, colour_of(1)), (2, (0, 0, 0)), (10, DIM)) + [(0.011, (DIM, colour_of(11), DIM))]
    samples.append((0.020, (DIM,) * POINTS))
    assert read_screen(samples, 0.0, FRAMES)[2] == 2
