"""Results leaving the program: clipboard, quick save, the save dialog, automatic save, the settings file."""

from __future__ import annotations

import json
import os
import signal
import subprocess
import threading
from pathlib import Path

import pytest

from capture_helpers import DESKTOP, ROOT, focused_window, freeze, on_screen, overlay_closed, set_desktop, xdotool
from harness import js, make_env, start_app, stop_app, wait_until, window_rect, write_settings
from screen import Screen

REGION = (200, 150, 64, 48)

# The frozen image's region as PNG bytes, or as its raw pixels with their size, made in the overlay page and
# sent with a binary command.
SEND_REGION_JS = """
    const raw = await window.__veltrox.invoke("get_capture");
    const width = new DataView(raw, 0, 8).getUint32(0, true);
    const [x, y, w, h] = REGION;
    const px = new Uint8ClampedArray(raw, 8);
    const crop = new Uint8ClampedArray(w * h * 4);
    for (let row = 0; row < h; row++) crop.set(px.subarray(((y + row) * width + x) * 4, ((y + row) * width + x + w) * 4), row * w * 4);
    const canvas = document.createElement("canvas");
    canvas.width = w; canvas.height = h;
    canvas.getContext("2d").putImageData(new ImageData(crop, w, h), 0, 0);
    const headers = { "x-region": `${x},${y}` };
    let bytes = crop.buffer;
    if (KIND === "png") bytes = await (await new Promise((done) => canvas.toBlob(done, "image/png"))).arrayBuffer();
    else headers["x-rgba-size"] = `${w},${h}`;
    try { return { ok: await window.__veltrox.invokeBinary(NAME, bytes, headers) }; }
    catch (e) { return { error: String(e) }; }
"""


def send_region(app, name: str, region=REGION, kind="png"):
    body = SEND_REGION_JS.replace("REGION", js(list(region))).replace("NAME", js(name)).replace("KIND", js(kind))
    return app.eval(body, label="overlay-0")


@pytest.fixture
def painted():
    """A desktop whose pixels differ everywhere, so a wrong crop cannot pass."""
    subprocess.run(["xsetroot", "-mod", "7", "5", "-fg", "#ff8000", "-bg", "#0040c0"], check=True)
    yield
    set_desktop(DESKTOP)


def frozen_capture(app):
    return freeze(app, (1800, 1000))


@pytest.mark.parametrize("kind", ["png", "rgba"])
def test_copy_puts_the_frozen_region_on_the_clipboard(app, painted, kind):
    with Screen() as screen:
        expected = screen.rgb(*REGION)
    frozen_capture(app)
    assert send_region(app, "copy_image", kind=kind) == {"ok": None}
    wait_until(lambda: overlay_closed(app), message="the overlay to close")
    rgb = subprocess.run("xclip -selection clipboard -t image/png -o | convert png:- -depth 8 rgb:-", shell=True,
                         capture_output=True, env={**os.environ, **app.env}).stdout
    assert len(rgb) == REGION[2] * REGION[3] * 3
    assert rgb == expected


def test_quick_saves_number_their_names_and_create_missing_folders(app_env, tmp_path, painted):
    folder = tmp_path / "shots" / "nested" / "deeper"
    # A pattern without time items names both saves alike, as two saves within one second are.
    write_settings(app_env, {"quick_save_dir": str(folder), "file_name_pattern": "shot"})
    app = start_app(app_env, tmp_path / "app.stderr")
    try:
        paths = []
        for _ in range(2):
            frozen_capture(app)
            answer = send_region(app, "quick_save_image")
            assert "ok" in answer, answer
            paths.append(Path(answer["ok"]))
            wait_until(lambda: overlay_closed(app), message="the overlay to close")
        assert paths == [folder / "shot.png", folder / "shot-2.png"]
        assert all(p.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n" for p in paths)
    finally:
        assert stop_app(app) == 0


def _dialog_window():
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^저장$"], capture_output=True,
                         text=True).stdout.split()
    return int(out[0]) if out else None


def _save_in_background(app):
    result = {}
    worker = threading.Thread(target=lambda: result.update(answer=send_region(app, "save_image")))
    worker.start()
    return worker, result


def test_the_save_dialog_writes_a_jpeg_when_the_name_says_so(app, tmp_path, painted):
    overlay = frozen_capture(app)
    target = tmp_path / "picked" / "shot.jpg"
    target.parent.mkdir()
    worker, result = _save_in_background(app)
    dialog = wait_until(_dialog_window, message="the save dialog")
    assert not on_screen(overlay), "the overlay steps aside for the dialog"
    subprocess.run(["xdotool", "windowactivate", "--sync", str(dialog)], check=False)
    xdotool("key", "--clearmodifiers", "ctrl+a")
    xdotool("type", "--delay", "20", str(target))
    xdotool("key", "Return")
    worker.join(60)
    assert result.get("answer") == {"ok": True}
    assert target.read_bytes()[:3] == b"\xff\xd8\xff"
    assert not on_screen(overlay)


def test_cancelling_the_dialog_brings_the_overlay_back_with_the_keyboard(app, painted):
    overlay = frozen_capture(app)
    worker, result = _save_in_background(app)
    dialog = wait_until(_dialog_window, message="the save dialog")
    subprocess.run(["xdotool", "windowactivate", "--sync", str(dialog)], check=False)
    xdotool("key", "Escape")
    worker.join(60)
    assert result.get("answer") == {"ok": False}
    assert window_rect(overlay) == ROOT
    wait_until(lambda: focused_window() == overlay, message="the overlay to hold the keyboard again")
    xdotool("key", "Escape")
    wait_until(lambda: not on_screen(overlay), message="the overlay to close")


def test_a_failed_automatic_save_still_copies_and_says_so_on_stderr(app_env, tmp_path, painted):
    blocker = tmp_path / "blocker"
    blocker.write_text("a file where a folder should be")
    write_settings(app_env, {"auto_save": True, "quick_save_dir": str(blocker / "auto")})
    app = start_app(app_env, tmp_path / "app.stderr")
    try:
        frozen_capture(app)
        assert send_region(app, "copy_image") == {"ok": None}
        app.wait_for_line("자동 저장 실패: ")
        targets = subprocess.run(["xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"], capture_output=True,
                                 text=True).stdout
        assert "image/png" in targets
    finally:
        assert stop_app(app) == 0


def test_killing_the_app_mid_rewrite_never_leaves_a_broken_settings_file(tmp_path):
    env = make_env(tmp_path)
    settings = Path(env["XDG_CONFIG_HOME"]) / "dev.qorin.veltrox" / "settings.json"
    for round_ in range(4):
        app = start_app(env, tmp_path / f"app{round_}.stderr")
        # The page rewrites the file as fast as it can until the process dies under it.
        threading.Thread(target=lambda: _rewrite_forever(app, round_), daemon=True).start()
        # Killed after more rewrites each round, so the kill lands at other points of a rewrite.
        wait_until(lambda: _rewrites_done(settings, round_) >= 10 * (round_ + 1),
                   message="the page rewriting the settings")
        os.killpg(app.proc.pid, signal.SIGKILL)
        app.proc.wait(30)
        text = settings.read_text()
        data = json.loads(text)  # complete and well formed
        assert data["file_name_pattern"].startswith("run_"), text
        assert not text.endswith("\n")


def _rewrites_done(settings: Path, round_: int) -> int:
    """How many rewrites this round's page has finished, from the pattern it last wrote."""
    text = settings.read_text()
    try:
        pattern = json.loads(text)["file_name_pattern"]
    except ValueError:
        raise AssertionError(f"a broken settings file while the app runs: {text!r}") from None
    mark = f"run_{round_}_"
    return int(pattern.removeprefix(mark)) if pattern.startswith(mark) else 0


def _rewrite_forever(app, round_: int):
    try:
        app.eval(f"""
            for (let i = 0; ; i++)
                await window.__veltrox.invoke("set_save_options",
                                              {{ format: "png", quality: 90, pattern: `run_{round_}_${{i}}` }});
        """, timeout=600)
    except Exception:
        pass  # the process was killed under it
