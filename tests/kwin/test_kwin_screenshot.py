"""KWin's screenshot interface on a headless KWin: the picture of an output, and the refusal when the
app's desktop entry does not list the interface."""
import struct
import subprocess

import pytest

from kwin_session import IN_KWIN, KWIN, PROBE, REPO, make_home, session_env, write_entry

COLOUR = (10, 120, 230)

pytestmark = pytest.mark.skipif(KWIN is None, reason="KWin is not installed")


@pytest.fixture
def kwin_home(tmp_path):
    return make_home(tmp_path)


def run_in_kwin(home, command):
    return subprocess.run([str(IN_KWIN), str(home / "bin/kwin_wayland"), "bash", "-c", command],
                          env=session_env(home), capture_output=True, text=True, timeout=90)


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
    write_entry(kwin_home / "data/applications/veltrox-probe.desktop", PROBE)
    done, shot = probe_under_window(kwin_home)
    assert "probe=0" in done.stdout, done.stdout + done.stderr
    data = shot.read_bytes()
    width, height = struct.unpack("<II", data[:8])
    assert (width, height) == (1280, 720)
    assert data[8:] == bytes((*COLOUR, 255)) * (width * height)
