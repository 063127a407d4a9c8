"""Text and QR recognition from the overlay of the build with recognition on: the toolbar buttons, the real
Tesseract program and the QR decoder, the clipboard and the messages."""

from __future__ import annotations

import os
import shutil
import subprocess
from pathlib import Path

import pytest

from capture_helpers import DESKTOP, drag, freeze, set_desktop, status, xdotool
from harness import make_env, start_app, stop_app, wait_until
from pin_helpers import rgb_of

RECOGNIZING_BINARY = os.environ.get("VELTROX_E2E_RECOGNIZE")
pytestmark = pytest.mark.skipif(not RECOGNIZING_BINARY, reason="needs the build with recognition on "
                                                                "(VELTROX_E2E_RECOGNIZE, set by scripts/test.sh)")

OCR_BUTTON = "글자 인식 (OCR, 클립보드로 복사)"
QR_BUTTON = "QR 코드 읽기 (클립보드로 복사)"
TEXT_BOX = (250, 190, 500, 200)
TESSDATA = Path("/usr/share/tesseract-ocr/5/tessdata")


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
        assert status(app)[1].startswith("QR 복사됨: ") and status(app)[1].endswith(" (QR 2개)")
    finally:
        assert stop_app(app) == 0
