"""Fixtures that run the real test build of the app on the current X display."""

from __future__ import annotations

import os

import pytest

from capture_helpers import DESKTOP, client_window, set_desktop
from app_fixture import started_then_quit
from harness import E2E_BINARY, SHIPPED_BINARY, RunningApp, make_env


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
    """The test build for one test."""
    yield from started_then_quit(app_env, tmp_path / "app.stderr")


@pytest.fixture(scope="class")
def shared_app(tmp_path_factory) -> RunningApp:
    """One test build for a class of tests that only call commands and leave the page as they found it."""
    root = tmp_path_factory.mktemp("shared-app")
    yield from started_then_quit(make_env(root), root / "app.stderr")


@pytest.fixture
def desktop():
    """What the capture tests freeze: a solid desktop and one ordinary client window, 400 x 200 at (300, 200)."""
    set_desktop(DESKTOP)
    with client_window("400x200+300+200", "frozen"):
        yield
