"""Fixtures that run the real test build of the app on the headless sway of scripts/with-sway.sh."""

from __future__ import annotations

import os
import subprocess

import pytest

# First: it puts the end-to-end helpers on the path.
from sway_harness import grim_digest, layout_extent, set_backgrounds, sway_outputs, sway_seats, wayland_env
from app_fixture import started_then_quit  # noqa: I001
from harness import E2E_BINARY, RunningApp, wait_until
from virtual_pointer import VirtualPointer
from wayland_capture import COLOURS


def pytest_sessionstart(session):
    if not E2E_BINARY.is_file():
        raise pytest.UsageError(f"build the app first (cmake -S . -B build && make -C build): missing {E2E_BINARY}")
    if not (os.environ.get("WAYLAND_DISPLAY") and os.environ.get("SWAYSOCK")):
        raise pytest.UsageError("no sway: run under scripts/with-sway.sh")


@pytest.fixture(scope="session", autouse=True)
def mouse() -> VirtualPointer:
    """The test's own virtual pointer, made before any client starts: a client bound to the seat while it had
    no pointer sees the later one only after a delay nothing announces."""
    with VirtualPointer(layout_extent()) as pointer:
        # Moved once, so the compositor hides the cursor it would otherwise draw into every grab.
        pointer.move(0, 0)
        yield pointer


@pytest.fixture(scope="session", autouse=True)
def keyboard():
    """A keyboard that stays: with only wtype's own, each run adds and removes the seat's keyboard, and a
    toolkit drops the keys of a keyboard that went before it read them."""
    held = subprocess.Popen(["wtype", "-s", "86400000"])
    try:
        wait_until(lambda: any(seat["capabilities"] & 2 for seat in sway_seats()), message="a keyboard on the seat")
        yield
    finally:
        held.kill()
        held.wait(10)


@pytest.fixture
def app_env(tmp_path) -> dict:
    return wayland_env(tmp_path)


@pytest.fixture
def wayland_app(app_env, tmp_path) -> RunningApp:
    """The test build on sway, loaded; quit (and checked to quit cleanly) afterwards."""
    yield from started_then_quit(app_env, tmp_path / "app.stderr", x11_window=False)


@pytest.fixture
def coloured_outputs() -> dict[str, tuple[int, int, str]]:
    """Each output painted its own colour; what grim reads of each (size and digest), by name."""
    names = [o["name"] for o in sway_outputs()]
    assert sorted(names) == sorted(COLOURS), names
    set_backgrounds(COLOURS)
    yield {name: grim_digest(name) for name in COLOURS}
    set_backgrounds({name: "#000000" for name in COLOURS})
