"""Text and QR recognition from the overlay of the build with recognition on: the toolbar buttons, the real
Tesseract program and the QR decoder, the clipboard and the messages."""

from __future__ import annotations

import contextlib
import os
import shutil
import signal
import subprocess
from pathlib import Path

import pytest

from capture_helpers import DESKTOP, drag, freeze, overlay_closed, set_desktop, status, xdotool
from harness import make_env, start_app, stop_app, wait_until
from pin_helpers import pin_labels, rgb_of, select, wait_new_pin

RECOGNIZING_BINARY = os.environ.get("VELTROX_E2E_RECOGNIZE")
pytestmark = pytest.mark.skipif(not RECOGNIZING_BINARY, reason="needs the build with recognition on "
                                                                "(VELTROX_E2E_RECOGNIZE, set by scripts/test.sh)")

OCR_BUTTON = "글자 인식 (OCR, 클립보드로 복사)"
QR_BUTTON = "QR 코드 읽기 (클립보드로 복사)"
TEXT_BOX = (250, 190, 500, 200)
TESSDATA = Path("/usr/share/tesseract-ocr/5/tessdata")
OUT_OF_TIME = "실패했습니다: Tesseract가 제한 시간 안에 끝나지 않아 중지했습니다"
LANE_FULL = "실패했습니다: 앞서 시작한 문자 인식이 아직 끝나지 않았습니다. 잠시 후 다시 시도하세요"


def cjk_font() -> str:
    return subprocess.run(["fc-match", "-f", "%{file}", "Noto Sans CJK KR"], capture_output=True, text=True,
                          check=True).stdout


@pytest.fixture
def desktop_image(tmp_path):
    """Shows a full-screen picture as the desktop: what the capture then freezes."""
    def show(*convert_args: str):
        picture = tmp_path / "desktop.png"
        subprocess.run(["convert", "-size", "1920x1080", "xc:white", *convert_args, str(picture)], check=True)
        # It paints the root and then answers 1 all the same; the screen says whether it worked.
        subprocess.run(["display", "-window", "root", str(picture)], check=False)
        wait_until(lambda: rgb_of((1910, 1070, 1, 1)) == b"\xff\xff\xff", message="the picture as the desktop")
    yield show
    set_desktop(DESKTOP)


def start(tmp_path, **extra_env):
    env = make_env(tmp_path)
    env.update(extra_env)
    return start_app(env, tmp_path / "app.stderr", binary=Path(RECOGNIZING_BINARY))


def button_centre(app, label: str):
    box = app.eval(f"""
        const b = document.querySelector('[aria-label="{label}"]')?.getBoundingClientRect();
        const r = window.devicePixelRatio;
        return b && b.width > 0 ? [(b.x + b.width / 2) * r, (b.y + b.height / 2) * r] : null;
    """, label="overlay-0")
    return box and (round(box[0]), round(box[1]))


def select_and_press(app, rect, button: str):
    freeze(app, (1800, 1000))
    x, y, w, h = rect
    drag((x, y), (x + w, y + h))
    centre = wait_until(lambda: button_centre(app, button), message=f"the {button} button")
    xdotool("mousemove", str(centre[0]), str(centre[1]), "click", "1")


def clipboard_text(app) -> str:
    return subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True, text=True,
                          env={**os.environ, **app.env}).stdout


def show_text(desktop_image):
    desktop_image("-font", cjk_font(), "-pointsize", "40", "-fill", "black",
                  "-annotate", "+300+260", "안녕하세요", "-annotate", "+300+330", "Hello World")


def test_ocr_copies_a_korean_and_an_english_line(tmp_path, desktop_image):
    show_text(desktop_image)
    app = start(tmp_path)
    try:
        select_and_press(app, TEXT_BOX, OCR_BUTTON)
        wait_until(lambda: clipboard_text(app) == "안녕하세요\nHello World", timeout=30,
                   message="the two recognised lines on the clipboard")
    finally:
        assert stop_app(app) == 0


def test_ocr_names_the_language_data_that_is_missing(tmp_path, desktop_image):
    only_english = tmp_path / "tessdata"
    only_english.mkdir()
    shutil.copy(TESSDATA / "eng.traineddata", only_english)
    show_text(desktop_image)
    app = start(tmp_path, TESSDATA_PREFIX=str(only_english))
    try:
        select_and_press(app, TEXT_BOX, OCR_BUTTON)
        wait_until(lambda: "언어 데이터 없음: kor (설정 창에서 확인)" in (status(app)[1] or ""), timeout=30,
                   message="the missing-language note")
        assert "Hello World" in clipboard_text(app)
    finally:
        assert stop_app(app) == 0


def test_qr_codes_are_read_top_to_bottom_and_copied(tmp_path, desktop_image):
    upper, lower = tmp_path / "upper.png", tmp_path / "lower.png"
    subprocess.run(["qrencode", "-s", "6", "-o", str(upper), "veltrox upper"], check=True)
    subprocess.run(["qrencode", "-s", "6", "-o", str(lower), "veltrox lower"], check=True)
    desktop_image(str(lower), "-geometry", "+400+500", "-composite", str(upper), "-geometry", "+600+200",
                  "-composite")
    app = start(tmp_path)
    try:
        select_and_press(app, (350, 150, 600, 700), QR_BUTTON)
        wait_until(lambda: clipboard_text(app) == "veltrox upper\nveltrox lower", timeout=30,
                   message="both codes on the clipboard, the upper first")
        # The page says so once the copy has answered it, a moment after the clipboard changed.
        message = wait_until(lambda: status(app)[1], message="the QR message")
        assert message.startswith("QR 복사됨: ") and message.endswith(" (QR 2개)"), message
    finally:
        assert stop_app(app) == 0


def hanging_tesseract(tmp_path, hangs_on: str) -> tuple[Path, Path]:
    """A `tesseract` on PATH that lists eng and kor but never ends when its first argument is `hangs_on`;
    it and the child it waits for write their ids to the returned file. Returns the folder and that file."""
    folder, ids = tmp_path / "bin", tmp_path / "tesseract.pids"
    folder.mkdir()
    program = folder / "tesseract"
    program.write_text(f"""#!/bin/sh
if [ "$1" = "{hangs_on}" ]; then
  /bin/sleep 1000 &
  echo $$ $! >> "{ids}"
  wait
fi
if [ "$1" = "--list-langs" ]; then
  printf 'List of available languages in "/x/" (2):\neng\nkor\n'
  exit 0
fi
exit 1
""")
    program.chmod(0o755)
    return folder, ids


def started_ids(ids: Path) -> list[int]:
    return [int(word) for word in ids.read_text().split()] if ids.exists() else []


def has_ended(pid: int) -> bool:
    """Gone, or dead and waiting for whoever inherited it."""
    try:
        stat = Path(f"/proc/{pid}/stat").read_text()
    except FileNotFoundError:
        return True
    return stat[stat.rindex(")") + 2] == "Z"


def pin_a_new_selection(app):
    """A right click drops the region; a new one is chosen and pinned with Ctrl+T."""
    before = set(pin_labels(app))
    xdotool("mousemove", "1500", "900", "click", "3")
    wait_until(lambda: status(app)[0] == "", message="the region dropped")
    select(app, (1000, 600, 200, 150))
    xdotool("key", "ctrl+t")
    wait_until(lambda: overlay_closed(app), message="the overlay to close after the pin")
    wait_new_pin(app, before)


@pytest.mark.parametrize("hangs_on", ["--list-langs", "stdin"])
def test_a_hanging_tesseract_is_stopped_at_the_limit_with_what_it_started(tmp_path, desktop_image, hangs_on):
    show_text(desktop_image)
    folder, ids = hanging_tesseract(tmp_path, hangs_on)
    app = start(tmp_path, PATH=f"{folder}:{os.environ['PATH']}", VELTROX_E2E_TIME_LIMIT_MS="1500")
    try:
        select_and_press(app, TEXT_BOX, OCR_BUTTON)
        wait_until(lambda: status(app)[1] == OUT_OF_TIME, message="the message at the time limit")
        # The settings page may have asked for the languages too.
        assert started_ids(ids)
        for pid in started_ids(ids):
            wait_until(lambda: has_ended(pid), message=f"process {pid} killed")
        pin_a_new_selection(app)
    finally:
        assert stop_app(app) == 0


def test_recognitions_that_hang_never_hold_up_the_other_commands(tmp_path, desktop_image):
    show_text(desktop_image)
    folder, ids = hanging_tesseract(tmp_path, "stdin")
    app = start(tmp_path, PATH=f"{folder}:{os.environ['PATH']}")
    try:
        select_and_press(app, TEXT_BOX, OCR_BUTTON)
        for _ in range(3):
            xdotool("click", "1")
        # Two run at a time; the others are refused at once rather than queued behind them.
        wait_until(lambda: status(app)[1] == LANE_FULL, message="the refusal of a third recognition")
        wait_until(lambda: len(started_ids(ids)) == 4, message="two hanging recognitions")
        pin_a_new_selection(app)
        assert len(started_ids(ids)) == 4
    finally:
        assert stop_app(app) == 0
        for pid in started_ids(ids):
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
