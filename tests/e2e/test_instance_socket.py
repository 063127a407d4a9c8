"""The instance socket under clients that stall: the real app, raw sockets and the shipped command-line client."""

from __future__ import annotations

import contextlib
import socket
import threading
import time

from capture_helpers import ROOT, wait_overlay_at
from harness import run_client, socket_path

REFUSED = b"error\nrequest not received in time"


def _connect(env: dict) -> socket.socket:
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(30)
    s.connect(str(socket_path(env)))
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
