"""The app's web process, found and killed as a crash or an out-of-memory kill would end it."""

from __future__ import annotations

import os
import signal
from pathlib import Path

from harness import wait_until


def web_process(app) -> int | None:
    """The app's web process (the one that runs the pages)."""
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        name, rest = stat.split("(", 1)[1].rsplit(")", 1)
        if name.startswith("WebKitWebProces") and int(rest.split()[1]) == app.proc.pid:
            return int(entry.name)
    return None


def kill_web_process(app) -> int:
    pid = wait_until(lambda: web_process(app), message="the web process")
    os.kill(pid, signal.SIGKILL)
    return pid
