"""The app as a fixture: started and loaded, then quit and checked to have quit cleanly."""

from __future__ import annotations

import pytest

from harness import start_app, stop_app


def started_then_quit(env: dict, stderr_path, **start_options):
    running = start_app(env, stderr_path, **start_options)
    yield running
    if running.proc.poll() is not None:
        return
    code = stop_app(running)
    if code is None:
        pytest.fail(f"the app did not quit when asked; killed it. stderr:\n{running.stderr()}")
    if code != 0:
        pytest.fail(f"the app quit with code {code}. stderr:\n{running.stderr()}")
