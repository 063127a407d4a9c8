"""A benchmark's run of the test build: started in a folder of its own, stopped and removed afterwards."""

from __future__ import annotations

import shutil
import subprocess
import sys
import tempfile
import traceback
from pathlib import Path

# The benchmarks drive the app with the end-to-end tests' helpers.
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))

from harness import make_env, start_app, stop_app  # noqa: E402


def run_bench(name: str, measure) -> int:
    """Calls measure(app, folder) on a started test build; reports a failure instead of raising.

    A benchmark prints figures and always exits 0, so this returns 0.
    """
    folder = Path(tempfile.mkdtemp(prefix=f"veltrox-{name}-bench-"))
    app = None
    try:
        app = start_app(make_env(folder), folder / "app.stderr")
        measure(app, folder)
    except Exception:
        traceback.print_exc()
        if app is not None:
            print(app.stderr(), file=sys.stderr)
    finally:
        if app is not None and stop_app(app) is None:
            print("the app did not quit when asked; killed it", file=sys.stderr)
        shutil.rmtree(folder, ignore_errors=True)
    return 0


def screen_size() -> tuple[int, int]:
    """Width and height of the display in pixels."""
    out = subprocess.run(["xdpyinfo"], capture_output=True, text=True, check=True).stdout
    dims = next(line.split()[1] for line in out.splitlines() if "dimensions:" in line)
    w, h = dims.split("x")
    return int(w), int(h)
