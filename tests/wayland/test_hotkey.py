"""A key bound in sway to `veltrox capture`, pressed through the compositor's virtual keyboard, freezes both
outputs exactly as grim read them before.

sway runs the bound command as its own user, so the app runs as that user too, as it would on a desktop; when
the tests are root and sway is not, the app gets that user's private folders and bus, and the tests reach its
instance socket as that user."""

from __future__ import annotations

import os
import shutil
import subprocess
import tempfile
from pathlib import Path

import pytest

import harness
from harness import E2E_BINARY, SHIPPED_BINARY, RunningApp, page_ready, socket_path, stop_app, wait_until
from sway_harness import wayland_env, wtype
from wayland_capture import assert_frozen_as_read, freeze_outputs

KEY = "F9"


def compositor_user() -> tuple[int, int]:
    info = os.stat(os.environ["SWAYSOCK"])
    return info.st_uid, info.st_gid


def ask_raw_as(uid: int, gid: int, ask_raw):
    """harness.ask_raw from a child that took the compositor's user, whom alone the app answers."""
    def ask(env: dict, request: bytes, timeout: float = 120.0) -> bytes:
        read_end, write_end = os.pipe()
        child = os.fork()
        if child == 0:
            status = 1
            try:
                os.close(read_end)
                os.setgid(gid)
                os.setuid(uid)
                with os.fdopen(write_end, "wb") as out:
                    out.write(ask_raw(env, request, timeout))
                status = 0
            finally:
                os._exit(status)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as answer:
            reply = answer.read()
        _, status = os.waitpid(child, 0)
        if os.waitstatus_to_exitcode(status) != 0:
            raise ConnectionError(f"no answer on {socket_path(env)} as user {uid}")
        return reply
    return ask


@pytest.fixture
def app_as_compositor_user(monkeypatch):
    uid, gid = compositor_user()
    root = Path(tempfile.mkdtemp(prefix="veltrox-hotkey-"))
    env = wayland_env(root)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    command = [str(E2E_BINARY)]
    if uid != os.getuid():
        for path in root.rglob("*"):
            os.chown(path, uid, gid)
        os.chown(root, uid, gid)
        drop = ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--init-groups"]
        if subprocess.run([*drop, "test", "-x", str(SHIPPED_BINARY)]).returncode != 0:
            pytest.skip(f"the compositor's user cannot run {SHIPPED_BINARY}")
        # Root's session bus does not let another user in: a bus of the app's own.
        command = [*drop, "dbus-run-session", "--", *command]
        monkeypatch.setattr(harness, "ask_raw", ask_raw_as(uid, gid, harness.ask_raw))
    stderr_path = root / "app.stderr"
    with open(stderr_path, "wb") as err:
        proc = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                                start_new_session=True)
    app = RunningApp(env, proc, stderr_path)
    try:
        wait_until(lambda: proc.poll() is None and socket_path(env).exists() and page_ready(env), timeout=60,
                   message="the app to answer on its socket")
        yield app
        assert stop_app(app) == 0, app.stderr()
    finally:
        app.kill()
        shutil.rmtree(root, ignore_errors=True)


@pytest.fixture
def bound_key(app_as_compositor_user):
    env = app_as_compositor_user.env
    command = f"exec env XDG_RUNTIME_DIR={env['XDG_RUNTIME_DIR']} {SHIPPED_BINARY} capture"
    subprocess.run(["swaymsg", "bindsym", KEY, command], check=True, capture_output=True)
    yield
    subprocess.run(["swaymsg", "unbindsym", KEY], check=True, capture_output=True)


def test_a_key_bound_to_the_capture_command_freezes_both_outputs(coloured_outputs, app_as_compositor_user,
                                                                 bound_key):
    app = app_as_compositor_user
    labels = freeze_outputs(app, start=lambda _app: wtype("-k", KEY))
    subprocess.run(["grim", "/tmp/wl-e2e-hk1.png"])
    print("DBG", [app.eval("return location.search", label=f"overlay-{i}") for i in (0, 1)], app.stderr())
    assert_frozen_as_read(app, labels, coloured_outputs)
    assert app.invoke("cancel_capture", label="overlay-0") == {"ok": None}
