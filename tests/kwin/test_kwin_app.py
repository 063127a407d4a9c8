"""The real app on a headless KWin: `veltrox capture` freezes the screen through KWin's screenshot interface
when an installed desktop entry lets the program read it, and says why when none does."""

from __future__ import annotations

import subprocess
import sys

import pytest

from kwin_session import COLOUR_WINDOW, KWIN, PROBE, SIZE, KWinSession, make_home, pattern, rgb_digest, write_entry
from capture_helpers import DETECT_HINT, FROZEN_DIGEST_JS, dimmed, status  # noqa: I001
from harness import BUILD_DIR, E2E_BINARY, run_client, start_app, stop_app, wait_until

pytestmark = pytest.mark.skipif(KWIN is None, reason="KWin is not installed")

# Quadrants, every channel different, so swapped channels, rows or columns show; multiples of 20 so
# that the overlay's dimmed copy of each has no rounding to disagree on.
COLOURS = [(20, 120, 240), (200, 40, 100), (60, 180, 80), (240, 220, 20)]
NOT_AUTHORIZED = ("capture failed: KWin이 화면 캡처를 허락하지 않았습니다: 설치된 veltrox.desktop에 "
                  "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2가 있어야 합니다 (cmake --install로 설치하세요)")


@pytest.fixture(scope="module")
def prefix(tmp_path_factory):
    """The shipped program, installed as a user would, desktop entry included; in a folder whose name
    has a space, as a home folder's may."""
    prefix = tmp_path_factory.mktemp("installed here")
    subprocess.run(["cmake", "--install", str(BUILD_DIR), "--prefix", str(prefix)], check=True, capture_output=True,
                   timeout=120)
    return prefix


@pytest.fixture(scope="module")
def kwin(tmp_path_factory, prefix):
    """KWin, finding the installed entry among its data folders, with the colour window on its output."""
    home = make_home(tmp_path_factory.mktemp("kwin"))
    write_entry(home / "data/applications/kwin-probe.desktop", PROBE)
    session = KWinSession(home, [prefix / "share"])
    window = subprocess.Popen([sys.executable, str(COLOUR_WINDOW), *(str(c) for colour in COLOURS for c in colour)],
                              env=session.env, stdout=subprocess.PIPE, text=True)
    try:
        assert window.stdout.readline() == "ready\n", session.log()
        yield session
    finally:
        window.kill()
        window.wait(30)
        session.close()


@pytest.fixture(scope="module")
def e2e_app(kwin, tmp_path_factory):
    """The test build, started once in the session: the tests below only change its desktop entry, so a
    capture refused first must work in the same instance once the entry is there."""
    root = tmp_path_factory.mktemp("e2e")
    app = start_app(kwin.app_env(root), root / "app.stderr", x11_window=False)
    yield app
    assert stop_app(app) == 0, app.stderr()


def e2e_entry(kwin, prefix, present: bool):
    """The test build's entry, made from the installed one with only the program changed, or none."""
    entry = kwin.home / "data/applications/veltrox_e2e.desktop"
    if present:
        installed = (prefix / "share/applications/veltrox.desktop").read_text()
        # Quoted: the prefix has a space, and KWin takes the first word of the command as the program.
        shipped = f'\nExec="{prefix}/bin/veltrox"\n'
        assert installed.count(shipped) == 1, installed
        entry.write_text(installed.replace(shipped, f'\nExec="{E2E_BINARY}"\n'))
    else:
        entry.unlink(missing_ok=True)
    kwin.sync_entries()


def shows_the_colours(kwin) -> bytes:
    """What KWin shows once only the colour window is on screen (no overlay left from a capture)."""
    want = pattern(COLOURS)
    return wait_until(lambda: (shot := kwin.screen()) == want and shot, message="the colour window alone on screen")


def test_the_start_up_line_names_kwin(e2e_app):
    line = e2e_app.wait_for_line("Wayland: ")
    assert line.startswith("Wayland: capture=kwin overlay=layer-shell "), line


def test_without_an_entry_each_capture_says_why_and_the_app_carries_on(kwin, prefix, e2e_app):
    e2e_entry(kwin, prefix, present=False)
    before = shows_the_colours(kwin)
    for attempt in (1, 2):
        done = run_client(e2e_app.env, "capture", binary=prefix / "bin/veltrox")
        assert (done.returncode, done.stderr) == (0, ""), done.stderr
        # A second refusal, not "already capturing": the first one let go of the capture.
        wait_until(lambda: e2e_app.stderr_lines().count(NOT_AUTHORIZED) == attempt,
                   message=f"refusal {attempt} on stderr")
    # Nothing froze: no overlay covers the screen, and the app still answers.
    assert kwin.screen() == before
    assert e2e_app.eval("return document.readyState;") == "complete"


def test_with_the_entry_the_overlay_freezes_what_kwin_showed(kwin, prefix, e2e_app):
    e2e_entry(kwin, prefix, present=True)
    reference = shows_the_colours(kwin)
    done = run_client(e2e_app.env, "capture", binary=prefix / "bin/veltrox")
    assert (done.returncode, done.stderr) == (0, ""), done.stderr
    wait_until(lambda: status(e2e_app, "overlay-0") == ["", DETECT_HINT], message="overlay-0 in detect")
    frozen = e2e_app.eval(FROZEN_DIGEST_JS, label="overlay-0")
    assert (frozen["w"], frozen["h"], frozen["alpha"], frozen["digest"]) == (*SIZE, True, rgb_digest(reference))
    assert e2e_app.invoke("cancel_capture", label="overlay-0") == {"ok": None}
    shows_the_colours(kwin)


def share_alike(shot: bytes, other: bytes) -> float:
    """The share of pixels two raw captures of one size have alike."""
    pairs = zip(memoryview(shot)[8:].cast("I"), memoryview(other)[8:].cast("I"))
    return sum(a == b for a, b in pairs) / ((len(other) - 8) // 4)


def test_the_installed_program_reads_the_screen_through_its_own_entry(kwin, prefix, tmp_path):
    """The installed entry alone lets the installed program freeze: its overlay then covers the screen
    with the frozen colours, dimmed."""
    shows_the_colours(kwin)
    overlay = pattern([dimmed(colour) for colour in COLOURS])
    env = kwin.app_env(tmp_path)
    app = start_app(env, tmp_path / "app.stderr", binary=prefix / "bin/veltrox", wait_page=False, x11_window=False)
    try:
        assert app.wait_for_line("Wayland: ").startswith("Wayland: capture=kwin "), app.stderr()
        done = run_client(env, "capture", binary=prefix / "bin/veltrox")
        assert (done.returncode, done.stderr) == (0, ""), done.stderr
        # All but the hint line: the frozen colours, dimmed.
        wait_until(lambda: share_alike(kwin.screen(), overlay) > 0.9, message="the installed app's overlay")
        assert "capture failed" not in app.stderr()
    finally:
        code = stop_app(app)
    assert code == 0, app.stderr()
    shows_the_colours(kwin)
