"""Fixtures that run the real test build of the app on the current X display."""

from __future__ import annotations

import os

import pytest

from harness import (
    E2E_BINARY,
    SHIPPED_BINARY,
    RunningApp,
    ask,
    find_windows_by_label,
    make_env,
    page_eval,
    start_app,
    stop_app,
    wait_until,
)

# Helpers for the tests, next to the fixtures.
__all__ = ["ask", "find_windows_by_label", "page_eval", "wait_until"]


def pytest_sessionstart(session):
    missing = [str(p) for p in (E2E_BINARY, SHIPPED_BINARY) if not p.is_file()]
    if missing:
        raise pytest.UsageError(f"build the app first (cmake -S . -B build && make -C build): missing {missing}")
    if not os.environ.get("DISPLAY"):
        raise pytest.UsageError("no X display: run under scripts/with-display.sh")


@pytest.fixture
def app_env(tmp_path) -> dict:
    """Fresh runtime (0700), config and home folders for one test."""
    return make_env(tmp_path)


@pytest.fixture
def app(app_env, tmp_path) -> RunningApp:
    """The test build, started and loaded; quit (and checked to quit cleanly) afterwards."""
    running = start_app(app_env, tmp_path / "app.stderr")
    yield running
    if running.proc.poll() is not None:
        return
    code = stop_app(running)
    if code is None:
        pytest.fail(f"the app did not quit when asked; killed it. stderr:\n{running.stderr()}")
    if code != 0:
        pytest.fail(f"the app quit with code {code}. stderr:\n{running.stderr()}")
