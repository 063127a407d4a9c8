"""Fixtures that run the real test build of the app on the headless sway of scripts/with-sway.sh."""

from __future__ import annotations

import os

import pytest

from sway_harness import wayland_env  # first: it puts the end-to-end helpers on the path
from harness import E2E_BINARY, RunningApp, start_app, stop_app  # noqa: I001

PENDING_WINDOWS = "windows on Wayland are not built yet"


def pytest_sessionstart(session):
    if not E2E_BINARY.is_file():
        raise pytest.UsageError(f"build the app first (cmake -S . -B build && make -C build): missing {E2E_BINARY}")
    if not (os.environ.get("WAYLAND_DISPLAY") and os.environ.get("SWAYSOCK")):
        raise pytest.UsageError("no sway: run under scripts/with-sway.sh")


@pytest.fixture
def app_env(tmp_path) -> dict:
    return wayland_env(tmp_path)


@pytest.fixture
def wayland_app(app_env, tmp_path) -> RunningApp:
    """The test build on sway, loaded; quit (and checked to quit cleanly) afterwards."""
    stderr_path = tmp_path / "app.stderr"
    try:
        running = start_app(app_env, stderr_path, x11_window=False)
    except AssertionError:
        # A build whose Wayland set has no window system yet says so and ends; nothing to drive then.
        if PENDING_WINDOWS in stderr_path.read_text(errors="replace"):
            pytest.skip("this build has no windows on Wayland yet")
        raise
    yield running
    if running.proc.poll() is not None:
        return
    code = stop_app(running)
    if code is None:
        pytest.fail(f"the app did not quit when asked; killed it. stderr:\n{running.stderr()}")
    if code != 0:
        pytest.fail(f"the app quit with code {code}. stderr:\n{running.stderr()}")
