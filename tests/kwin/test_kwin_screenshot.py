"""KWin's screenshot interface on a headless KWin: the picture of an output, and the refusal when the
app's desktop entry does not list the interface."""
import os
import shutil
import struct
import subprocess
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
BUILD_DIR = Path(os.environ.get("VELTROX_BUILD_DIR", REPO / "build"))
PROBE = BUILD_DIR / "kwin_probe"
KWIN = shutil.which("kwin_wayland")
COLOUR = (10, 120, 230)

pytestmark = pytest.mark.skipif(KWIN is None, reason="KWin is not installed")


@pytest.fixture
def kwin_home(tmp_path):
    """Folders of a session of its own, and a copy of KWin: the installed one carries a file capability
    that stops it from starting as a plain process."""
    for name in ("run", "data/applications", "cache", "config", "bin"):
        (tmp_path / name).mkdir(parents=True)
    (tmp_path / "run").chmod(0o700)
    shutil.copy(KWIN, tmp_path / "bin" / "kwin_wayland")
    return tmp_path


def run_in_kwin(home, command):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
    env.update(XDG_RUNTIME_DIR=str(home / "run"), XDG_DATA_HOME=str(home / "data"), XDG_CACHE_HOME=str(home / "cache"),
               XDG_CONFIG_HOME=str(home / "config"), GDK_BACKEND="wayland")
    return subprocess.run([str(REPO / "tests/kwin/in_kwin.sh"), str(home / "bin/kwin_wayland"), "bash", "-c", command],
                          env=env, capture_output=True, text=True, timeout=90)


def probe_under_window(home):
    """The probe reads the output once a window of one colour covers it."""
    shot = home / "shot.raw"
    window = f"/usr/bin/python3 {REPO}/tests/kwin/colour_window.py {' '.join(map(str, COLOUR))}"
    done = run_in_kwin(home, f'coproc W {{ {window}; }}; read -r -u "${{W[0]}}" line; "{PROBE}" Virtual-0 "{shot}"; '
                             'echo "probe=$?"; kill "$W_PID"')
    return done, shot


def test_a_missing_desktop_entry_gives_the_reason(kwin_home):
    done, shot = probe_under_window(kwin_home)
    assert "probe=1" in done.stdout, done.stdout + done.stderr
    assert "KWin이 화면 캡처를 허락하지 않았습니다: 설치된 veltrox.desktop에 " \
           "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2가 있어야 합니다" in done.stderr
    assert not shot.exists()


def test_with_the_entry_every_pixel_of_the_output_comes_back(kwin_home):
    (kwin_home / "data/applications/veltrox-probe.desktop").write_text(
        f"[Desktop Entry]\nType=Application\nName=probe\nExec={PROBE}\n"
        "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\n")
    done, shot = probe_under_window(kwin_home)
    assert "probe=0" in done.stdout, done.stdout + done.stderr
    data = shot.read_bytes()
    width, height = struct.unpack("<II", data[:8])
    assert (width, height) == (1280, 720)
    assert data[8:] == bytes((*COLOUR, 255)) * (width * height)
