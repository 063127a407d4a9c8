"""A headless KWin of the tests' own, the desktop entries it reads, and what its screenshot interface shows.

Shared by the KWin tests; stdlib only, beside the end-to-end harness.
"""

from __future__ import annotations

import hashlib
import itertools
import os
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))

from harness import BUILD_DIR, REPO, make_env, wait_until  # noqa: E402

KWIN = shutil.which("kwin_wayland")
PROBE = BUILD_DIR / "kwin_probe"
IN_KWIN = REPO / "tests/kwin/in_kwin.sh"
COLOUR_WINDOW = REPO / "tests/kwin/colour_window.py"
OUTPUT = "Virtual-0"
SIZE = (1280, 720)  # of each output, before its scale
ALLOWED_KEY = "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2"


def make_home(root: Path) -> Path:
    """Folders of a session of its own, and a copy of KWin: the installed one carries a file capability
    that stops it from starting as a plain process."""
    for name in ("run", "data/applications", "cache", "config", "bin"):
        (root / name).mkdir(parents=True, exist_ok=True)
    (root / "run").chmod(0o700)
    shutil.copy(KWIN, root / "bin" / "kwin_wayland")
    return root


def session_env(home: Path, data_dirs: list[Path] = ()) -> dict:
    """The environment in_kwin.sh starts KWin with: it looks for desktop entries in these data folders."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
    env.update(XDG_RUNTIME_DIR=str(home / "run"), XDG_DATA_HOME=str(home / "data"), XDG_CACHE_HOME=str(home / "cache"),
               XDG_CONFIG_HOME=str(home / "config"), GDK_BACKEND="wayland")
    if data_dirs:
        env["XDG_DATA_DIRS"] = ":".join([*map(str, data_dirs), "/usr/share"])
    return env


def write_entry(path: Path, program: Path):
    """A desktop entry that lets `program` read the screen."""
    path.write_text(f"[Desktop Entry]\nType=Application\nName={path.stem}\nExec={program}\n{ALLOWED_KEY}\n")


def pattern(colours, size=SIZE) -> bytes:
    """The raw capture colour_window.py shows for these colours: the size, then RGBA rows."""
    width, height = size
    columns = 1 if len(colours) == 1 else 2
    rows = -(-len(colours) // columns)
    lines = []
    for y in range(height):
        row = y * rows // height
        line = b""
        for column in range(columns):
            x0, x1 = width * column // columns, width * (column + 1) // columns
            colour = colours[min(row * columns + column, len(colours) - 1)]
            line += bytes((*colour, 255)) * (x1 - x0)
        lines.append(line)
    return width.to_bytes(4, "little") + height.to_bytes(4, "little") + b"".join(lines)


def rgb_digest(raw: bytes) -> str:
    """SHA-256 of the RGB bytes of a raw capture, as the overlays' frozen images are compared."""
    pixels = memoryview(raw)[8:]
    rgb = bytearray(len(pixels) // 4 * 3)
    for channel in range(3):
        rgb[channel::3] = pixels[channel::4]
    return hashlib.sha256(rgb).hexdigest()


class KWinSession:
    """KWin and its session bus, kept running while the tests start programs in it."""

    def __init__(self, home: Path, data_dirs: list[Path] = (), outputs: int = 1, scale: int = 1):
        self.home = home
        self.outputs = [f"Virtual-{i}" for i in range(outputs)]
        self.size = (SIZE[0] * scale, SIZE[1] * scale)
        self.env = session_env(home, data_dirs)
        self.env.update(VELTROX_KWIN_OUTPUTS=str(outputs), VELTROX_KWIN_SCALE=str(scale))
        self._gates = itertools.count()
        # The command in_kwin.sh runs holds the session open until its input closes.
        self._proc = subprocess.Popen([str(IN_KWIN), str(home / "bin/kwin_wayland"), "bash", "-c",
                                       'echo "$DBUS_SESSION_BUS_ADDRESS"; exec cat >/dev/null'],
                                      env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        bus = self._proc.stdout.readline().strip()
        if not bus:
            self.close()
            raise AssertionError(f"KWin did not start:\n{self.log()}")
        self.env.update(DBUS_SESSION_BUS_ADDRESS=bus, WAYLAND_DISPLAY=str(home / "run/veltrox-kwin"))

    def log(self) -> str:
        path = self.home / "run/kwin.log"
        return path.read_text(errors="replace") if path.exists() else ""

    def close(self):
        self._proc.stdin.close()
        self._proc.wait(30)

    def app_env(self, root: Path) -> dict:
        """make_env's private folders for a program of the session, reaching its compositor and bus."""
        env = make_env(root)
        for name in ("DISPLAY", "VELTROX_WAYLAND_GRAB"):
            env.pop(name, None)
        env.update({k: self.env[k] for k in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}, GDK_BACKEND="wayland")
        return env

    def read_screen(self, output: str = OUTPUT, probe: Path = PROBE) -> subprocess.CompletedProcess:
        """One output through KWin's screenshot interface by the probe; stdout holds the raw capture."""
        shot = self.home / "shot.raw"
        shot.unlink(missing_ok=True)
        done = subprocess.run([str(probe), output, str(shot)], env=self.env, capture_output=True, timeout=30)
        done.stdout = shot.read_bytes() if done.returncode == 0 else b""
        return done

    def screen(self, output: str = OUTPUT) -> bytes:
        done = self.read_screen(output)
        assert done.returncode == 0, done.stderr.decode(errors="replace")
        return done.stdout

    def sync_entries(self):
        """Waits until KWin has read the desktop entries as they are now: it rereads them only a while
        after a change, so a fresh copy of the probe with an entry of its own shows when it has."""
        gate = self.home / "bin" / f"gate-{next(self._gates)}"
        shutil.copy(PROBE, gate)
        write_entry(self.home / "data/applications" / f"{gate.name}.desktop", gate)
        wait_until(lambda: self.read_screen(probe=gate).returncode == 0, message="KWin to read the desktop entries again")
