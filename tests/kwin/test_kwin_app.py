"""The real app on a headless KWin: `veltrox capture` freezes the screen through KWin's screenshot interface
when an installed desktop entry lets the program read it, and says why when none does."""

from __future__ import annotations

import subprocess
import sys

import pytest

from kwin_session import COLOUR_WINDOW, KWIN, PROBE, KWinSession, make_home, pattern, rgb_digest, write_entry
from capture_helpers import DETECT_HINT, FROZEN_DIGEST_JS, dimmed, status  # noqa: I001
from harness import BUILD_DIR, E2E_BINARY, run_client, start_app, stop_app, wait_until

pytestmark = pytest.mark.skipif(KWIN is None, reason="KWin is not installed")

# Quadrants, every channel different, so swapped channels, rows or columns show; multiples of 20 so
# that the overlay's dimmed copy of each has no rounding to disagree on.
COLOURS = [(20, 120, 240), (200, 40, 100), (60, 180, 80), (240, 220, 20)]
# Each output its own turn of them, so swapped outputs show too.
OUTPUT_COLOURS = {"Virtual-0": COLOURS, "Virtual-1": COLOURS[1:] + COLOURS[:1]}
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


@pytest.fixture(scope="module", params=[1, 2], ids=["scale1", "scale2"])
def kwin(request, tmp_path_factory, prefix):
    """KWin with two outputs, finding the installed entry among its data folders, a colour window on each."""
    home = make_home(tmp_path_factory.mktemp("kwin"))
    write_entry(home / "data/applications/kwin-probe.desktop", PROBE)
    session = KWinSession(home, [prefix / "share"], outputs=len(OUTPUT_COLOURS), scale=request.param)
    assert session.outputs == list(OUTPUT_COLOURS)
    windows = [subprocess.Popen([sys.executable, str(COLOUR_WINDOW), f"--monitor={index}",
                                 *(str(c) for colour in colours for c in colour)],
                                env=session.env, stdout=subprocess.PIPE, text=True)
               for index, colours in enumerate(OUTPUT_COLOURS.values())]
    try:
        for window in windows:
            assert window.stdout.readline() == "ready\n", session.log()
        yield session
    finally:
        for window in windows:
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


def shows(kwin, dim: bool) -> dict[str, bytes]:
    """Waits until each output shows its colours, dimmed as an overlay shows them frozen, or only the
    colour windows (no overlay left from a capture); returns what KWin showed."""
    def read():
        shots = {}
        for output, colours in OUTPUT_COLOURS.items():
            shot = kwin.screen(output)
            want = pattern([dimmed(c) for c in colours] if dim else colours, kwin.size)
            # An overlay draws its hint over the dimmed picture.
            if (share_alike(shot, want) > 0.9) if dim else (shot == want):
                shots[output] = shot
        return len(shots) == len(OUTPUT_COLOURS) and shots
    return wait_until(read, message="the overlays on every output" if dim else "the colour windows alone")


def share_alike(shot: bytes, other: bytes) -> float:
    """The share of pixels two raw captures of one size have alike."""
    if len(shot) != len(other):
        return 0.0
    pairs = zip(memoryview(shot)[8:].cast("I"), memoryview(other)[8:].cast("I"))
    return sum(a == b for a, b in pairs) / ((len(other) - 8) // 4)


def test_the_start_up_line_names_kwin(e2e_app):
    line = e2e_app.wait_for_line("Wayland: ")
    assert line.startswith("Wayland: capture=kwin overlay=layer-shell "), line


def test_without_an_entry_each_capture_says_why_and_the_app_carries_on(kwin, prefix, e2e_app):
    e2e_entry(kwin, prefix, present=False)
    before = shows(kwin, dim=False)
    for attempt in (1, 2):
        done = run_client(e2e_app.env, "capture", binary=prefix / "bin/veltrox")
        assert (done.returncode, done.stderr) == (0, ""), done.stderr
        # A second refusal, not "already capturing": the first one let go of the capture.
        wait_until(lambda: e2e_app.stderr_lines().count(NOT_AUTHORIZED) == attempt,
                   message=f"refusal {attempt} on stderr")
    # Nothing froze: no overlay covers the screen, and the app still answers.
    assert {output: kwin.screen(output) for output in before} == before
    assert e2e_app.eval("return document.readyState;") == "complete"


def test_with_the_entry_the_overlays_freeze_what_kwin_showed(kwin, prefix, e2e_app):
    e2e_entry(kwin, prefix, present=True)
    reference = shows(kwin, dim=False)
    done = run_client(e2e_app.env, "capture", binary=prefix / "bin/veltrox")
    assert (done.returncode, done.stderr) == (0, ""), done.stderr
    shows(kwin, dim=True)
    for index, output in enumerate(OUTPUT_COLOURS):
        label = f"overlay-{index}"
        wait_until(lambda: status(e2e_app, label) == ["", DETECT_HINT], message=f"{label} in detect")
        frozen = e2e_app.eval(FROZEN_DIGEST_JS, label=label)
        want = (*kwin.size, True, rgb_digest(reference[output]))
        assert (frozen["w"], frozen["h"], frozen["alpha"], frozen["digest"]) == want, output
    assert e2e_app.invoke("cancel_capture", label="overlay-0") == {"ok": None}
    shows(kwin, dim=False)


def test_the_installed_program_reads_the_screen_through_its_own_entry(kwin, prefix, tmp_path):
    """The installed entry alone lets the installed program freeze: its overlays then cover the outputs
    with their frozen colours."""
    shows(kwin, dim=False)
    env = kwin.app_env(tmp_path)
    app = start_app(env, tmp_path / "app.stderr", binary=prefix / "bin/veltrox", wait_page=False, x11_window=False)
    try:
        assert app.wait_for_line("Wayland: ").startswith("Wayland: capture=kwin "), app.stderr()
        done = run_client(env, "capture", binary=prefix / "bin/veltrox")
        assert (done.returncode, done.stderr) == (0, ""), done.stderr
        shows(kwin, dim=True)
        assert "capture failed" not in app.stderr()
    finally:
        code = stop_app(app)
    assert code == 0, app.stderr()
    shows(kwin, dim=False)
