"""Which backends the app takes on sway, as its start-up line names them."""

from __future__ import annotations

import os
import signal
import subprocess

import pytest

from harness import E2E_BINARY, wait_until

LINE = "Wayland: "


def start_and_read(env: dict, stderr_path) -> tuple[str, int | None]:
    """Starts the app and returns its stderr once it named its paths or ended, and its exit code if it ended."""
    with open(stderr_path, "wb") as err:
        proc = subprocess.Popen([str(E2E_BINARY)], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=err, start_new_session=True)
    try:
        wait_until(lambda: proc.poll() is not None or LINE in stderr_path.read_text(errors="replace"),
                   timeout=30, message="the app to name its paths or end")
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGKILL)
        proc.wait(30)
    return stderr_path.read_text(errors="replace"), proc.returncode


@pytest.mark.parametrize("forced, capture", [(None, "screencopy"), ("portal", "portal"), ("screencopy", "screencopy")])
def test_paths_follow_what_sway_advertises(app_env, tmp_path, forced, capture):
    if forced:
        app_env["VELTROX_WAYLAND_GRAB"] = forced
    stderr, _ = start_and_read(app_env, tmp_path / "app.stderr")
    lines = [line for line in stderr.splitlines() if line.startswith(LINE)]
    # sway 1.7 offers screencopy, layer-shell and the virtual pointer; its portal has no GlobalShortcuts back end.
    assert lines == [f"Wayland: capture={capture} overlay=layer-shell hotkeys=none pins=layer-shell "
                     "scroll=virtual-pointer"], stderr


def test_gdk_backend_x11_keeps_x11(app_env, tmp_path):
    app_env["GDK_BACKEND"] = "x11"
    stderr, code = start_and_read(app_env, tmp_path / "app.stderr")
    # There is no X server beside this sway, so the app can only say it found no display.
    assert code == 1, stderr
    assert LINE not in stderr
    assert "veltrox: cannot open a display (is WAYLAND_DISPLAY or DISPLAY set?)" in stderr
