"""The instance socket under clients that stall: the real app, raw sockets and the shipped command-line client."""

from __future__ import annotations

import contextlib
import os
import signal
import socket
import threading
import time
from pathlib import Path

import pytest

from capture_helpers import ROOT, freeze, overlay_closed, wait_overlay_at
from harness import find_windows_by_label, observe_unchanged, run_client, socket_path, wait_until, window_info, window_rect
from scroll_helpers import control_window, scroll_capture, target

REFUSED = b"error\nrequest not received in time"


def _connect(env: dict) -> socket.socket:
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    # Blocking, so a connect waits for room in the listen queue as the command-line client's does.
    s.connect(str(socket_path(env)))
    s.settimeout(30)
    return s


def _read_to_end(s: socket.socket) -> bytes:
    data = b""
    while chunk := s.recv(4096):
        data += chunk
    return data


@contextlib.contextmanager
def stalled_clients(env: dict, silent_count: int = 10, drip_every: float = 0.5):
    """Ten clients that send nothing and one that sends a byte at a time, never finishing its line."""
    silent = [_connect(env) for _ in range(silent_count)]
    drip = _connect(env)
    stop = threading.Event()

    def trickle():
        while not stop.is_set():
            try:
                drip.send(b"c")
            except OSError:
                return  # the app gave up on it, as it should
            stop.wait(drip_every)

    dripper = threading.Thread(target=trickle, daemon=True)
    dripper.start()
    try:
        yield silent, drip
    finally:
        stop.set()
        dripper.join()
        for s in [*silent, drip]:
            s.close()


def test_capture_is_answered_while_other_clients_stall(app):
    with stalled_clients(app.env) as (silent, drip):
        start = time.monotonic()
        result = run_client(app.env, "capture")
        took = time.monotonic() - start
        assert (result.returncode, result.stderr) == (0, "")
        assert took < 3, f"capture answered after {took:.1f}s"  # hang detector; the benchmark times it
        wait_overlay_at(app, 0, ROOT)
        # A request that never completes is refused once its time is up, however busy the client is.
        assert _read_to_end(drip) == REFUSED
        assert [_read_to_end(s) for s in silent] == [REFUSED] * len(silent)
    assert app.proc.poll() is None


def test_client_gives_up_on_a_socket_nobody_answers(app_env):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as dead:
        dead.bind(str(socket_path(app_env)))
        dead.listen(8)  # and never accepts
        start = time.monotonic()
        result = run_client(app_env, "capture")
        took = time.monotonic() - start
    assert (result.returncode, result.stderr) == (1, "veltrox: no answer from the running veltrox within 5 s\n")
    assert took < 30, f"the client gave up only after {took:.1f}s"


def _frozen(app) -> bool:
    """Whether an overlay is shown over the whole screen: the freeze, with its grab of the keyboard."""
    return any(window_info(w).get("map_state") == "IsViewable" and window_rect(w) == ROOT
               for w in find_windows_by_label("overlay-0", app.proc.pid))


def _all_threads_stopped(pid: int) -> bool:
    # The stop reaches the other threads only once one has taken the signal; until then they still serve.
    tasks = Path(f"/proc/{pid}/task")
    return all((task / "stat").read_text().rsplit(")", 1)[1].split()[0] == "T" for task in tasks.iterdir())


@pytest.mark.parametrize("request_, ran", [
    ("capture", _frozen),
    ("quit", lambda app: app.proc.poll() is not None),
], ids=["capture", "quit"])
def test_a_request_whose_client_gave_up_never_runs(app, request_, ran):
    os.kill(app.proc.pid, signal.SIGSTOP)
    try:
        wait_until(lambda: _all_threads_stopped(app.proc.pid), message="every thread of the app to stop")
        result = run_client(app.env, request_)
    finally:
        os.kill(app.proc.pid, signal.SIGCONT)
    assert (result.returncode, result.stderr) == (1, "veltrox: no answer from the running veltrox within 5 s\n")
    # It used to run about a second after the app went on.
    observe_unchanged(lambda: ran(app), False, duration=3, message=f"whether {request_} ran")
    # The app itself goes on: asked again, the request runs.
    assert run_client(app.env, request_).returncode == 0
    wait_until(lambda: ran(app), message=f"{request_} to run when asked again")


def test_two_hundred_silent_connections_do_not_hold_back_a_capture(app):
    silent = [_connect(app.env) for _ in range(200)]
    try:
        result = run_client(app.env, "capture")
        assert (result.returncode, result.stderr) == (0, "")
        # They held it back for about 48 s; the bound only allows for a loaded machine.
        wait_until(lambda: _frozen(app), timeout=8, message="the screen to freeze")
    finally:
        for s in silent:
            s.close()


@contextlib.contextmanager
def _capture_open(app):
    freeze(app)
    yield


@contextlib.contextmanager
def _scroll_capture_running(app):
    with target("600x500+400+200"):
        scroll_capture(app, (400, 200, 600, 500))
        app.invoke("set_scroll_auto", {"enabled": False}, label="scroll-ctl")
        yield
        assert overlay_closed(app) and control_window(app) is not None, "the scroll capture goes on alone"
        app.invoke("cancel_scroll_capture", label="scroll-ctl")
        wait_until(lambda: control_window(app) is None, message="the scroll capture to end")


@pytest.mark.parametrize("busy, why", [
    (_capture_open, "이미 캡처 중입니다"),
    (_scroll_capture_running, "스크롤 캡처 중이라 캡처를 시작하지 않았습니다"),
], ids=["capture-open", "scroll-capture-running"])
def test_a_capture_that_cannot_start_says_why(app, busy, why):
    with busy(app):
        result = run_client(app.env, "capture")
        assert (result.returncode, result.stdout, result.stderr) == (1, "", f"veltrox: {why}\n")
