"""Fixtures that run the real test build of the app on the headless sway of scripts/with-sway.sh."""

from __future__ import annotations

import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))

from harness import E2E_BINARY, RunningApp, make_env, start_app, stop_app  # noqa: E402


def pytest_sessionstart(session):
    if not E2E_BINARY.is_file():
        raise pytest.UsageError(f"build the app first (cmake -S . -B build && make -C build): missing {E2E_BINARY}")
    if not (os.environ.get("WAYLAND_DISPLAY") and os.environ.get("SWAYSOCK")):
        raise pytest.UsageError("no sway: run under scripts/with-sway.sh")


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
    """The active outputs as sway lists them (name, rect, scale, current_mode)."""
    listed = json.loads(subprocess.run(["swaymsg", "-r", "-t", "get_outputs"], capture_output=True, text=True,
                                       check=True, timeout=30).stdout)
    return [o for o in listed if o.get("active")]


@pytest.fixture
def app_env(tmp_path) -> dict:
    return wayland_env(tmp_path)


@pytest.fixture
def wayland_app(app_env, tmp_path) -> RunningApp:
    """The test build on sway, loaded; quit (and checked to quit cleanly) afterwards."""
    running = start_app(app_env, tmp_path / "app.stderr", x11_window=False)
    yield running
    if running.proc.poll() is not None:
        return
    code = stop_app(running)
    if code is None:
        pytest.fail(f"the app did not quit when asked; killed it. stderr:\n{running.stderr()}")
    if code != 0:
        pytest.fail(f"the app quit with code {code}. stderr:\n{running.stderr()}")
