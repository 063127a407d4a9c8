"""The settings page end to end: the real window, clicked and typed into, against the real core."""

from __future__ import annotations

import contextlib
import json
import re
from pathlib import Path

import pytest

from capture_helpers import client_window, on_screen
from harness import REPO, find_windows_by_label, js, observe_unchanged, page_script, start_app, stop_app, wait_until
from held_keys import held_key
from settings_window import by_text, click, open_settings, read_page, replace_text, row_of, section_of, xdotool

SETTINGS_VIEW = REPO / "pages" / "settings" / "settings_view.ts"
SECTIONS = ["단축키", "시작", "저장 형식과 파일 이름", "빠른 저장 폴더"]
QUALITY_MESSAGE = "JPG 품질은 1~100 사이여야 합니다"


def settings(app) -> dict:
    answer = app.invoke("get_settings")
    assert "ok" in answer, answer
    return answer["ok"]


def stored(app) -> dict:
    return json.loads((Path(app.env["XDG_CONFIG_HOME"]) / "dev.qorin.veltrox" / "settings.json").read_text())


def test_loading_text_until_the_view_arrives_and_after_a_failure(app, tmp_path):
    entry = tmp_path / "mount_settings.ts"
    entry.write_text(f"""
import {{ mount }} from {js(str(SETTINGS_VIEW))};
(window as unknown as {{ __mountSettings: typeof mount }}).__mountSettings = mount;
""")
    script = page_script(entry, tmp_path)
    # A second page instance in the real window, whose get_settings is held back, then answered or refused.
    result = app.eval(script + """;
        const realFetch = window.fetch;
        let release;
        const held = new Promise((resolve) => { release = resolve; });
        const mountHeld = (outcome) => {
            window.fetch = async (url, init) => {
                if (String(url).endsWith("/get_settings")) {
                    await held;
                    if (outcome === "refused") throw new TypeError("끊김");
                }
                return realFetch(url, init);
            };
            const root = document.body.appendChild(document.createElement("div"));
            window.__mountSettings(root);
            window.fetch = realFetch;
            return root;
        };
        const seen = (root) => [root.textContent, root.querySelectorAll("section").length];
        const answered = mountHeld("answered");
        const refused = mountHeld("refused");
        await new Promise((resolve) => setTimeout(resolve, 300));
        const before = [seen(answered), seen(refused)];
        release();
        for (let i = 0; i < 100 && !answered.querySelector("section"); i++) await new Promise((r) => setTimeout(r, 50));
        await new Promise((resolve) => setTimeout(resolve, 200));
        const headings = [...answered.querySelectorAll("h2")].map((h) => h.textContent);
        const after = seen(refused);
        answered.remove();
        refused.remove();
        return { before, headings, after };
    """)
    assert result["before"] == [["불러오는 중…", 0], ["불러오는 중…", 0]]
    assert result["headings"] == SECTIONS
    assert result["after"] == ["불러오는 중…", 0]


def test_sections_show_the_core_view(app):
    page = open_settings(app)
    view = settings(app)
    assert page["headings"] == SECTIONS
    assert [row["action"] for row in page["rows"]] == [entry["id"] for entry in view["hotkeys"]]
    for row, entry in zip(page["rows"], view["hotkeys"]):
        assert row["label"] == entry["label"]
        assert row["buttons"] == {"변경": True, "초기화": not entry["is_default"]}
    assert page["error"] is None
    assert page["paused"] == {"checked": view["paused"], "enabled": True}
    assert page["notes"]["빠른 저장 폴더"][0] == "Ctrl+Shift+S로 대화상자 없이 이 폴더에 저장합니다."
    # The example is the core's, made when the page loaded.
    assert re.fullmatch(r"%Y 연 · %m 월 · %d 일 · %H 시 · %M 분 · %S 초\. 지금 저장하면 veltrox_\d{8}_\d{6}\.png", page["hint"])
    # No folder chosen: the default one, marked, and nothing to reset.
    assert view["quick_save_dir"] is None
    assert page["folder"] == f"{view['default_quick_save_dir']} (기본)"
    assert page["folderButtons"] == {"폴더 선택": True, "기본값": False}
    assert page["qualityShown"] is False
    assert page["saveButtons"] == {"적용": False}


@pytest.mark.parametrize("stored_keys, held, lines", [
    pytest.param({}, "F3", ["다른 프로그램이 쓰고 있어 등록하지 못했습니다: F3 (클립보드 이미지 고정)"],
                 id="another client holds the key"),
    pytest.param({"capture": "Ctrl+Nope"}, None,
                 ["캡처: 'Ctrl+Nope'은(는) 올바른 단축키가 아닙니다 (알 수 없는 키 이름입니다: Nope)"],
                 id="a hand-edited key that does not parse"),
])
def test_the_failed_line_says_why_a_key_was_not_registered(app_env, tmp_path, stored_keys, held, lines):
    folder = Path(app_env["XDG_CONFIG_HOME"]) / "dev.qorin.veltrox"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "settings.json").write_text(json.dumps({"hotkeys": stored_keys}))
    with held_key(held) if held else contextlib.nullcontext():
        running = start_app(app_env, tmp_path / "app.stderr")
        try:
            notes = open_settings(running)["notes"]["단축키"]
        finally:
            assert stop_app(running) == 0, running.stderr()
    assert notes == lines


def test_invalid_quality_shows_the_core_message_under_the_hotkeys_and_stores_nothing(app):
    open_settings(app)
    # Choose JPG from the keyboard: back from the pattern field to the closed format list, one down.
    click(app, "() => document.querySelector('input[type=text].grow')")
    xdotool("key", "shift+Tab", "Down")
    wait_until(lambda: read_page(app)["qualityShown"], message="the quality field for JPG")
    replace_text(app, ".quality-field", "0")
    wait_until(lambda: read_page(app)["saveButtons"] == {"적용": True}, message="apply to be enabled")
    click(app, by_text("button", "적용", section_of("저장 형식과 파일 이름")))
    page = wait_until(lambda: (p := read_page(app))["error"] and p, message="the error text")
    assert page["error"] == QUALITY_MESSAGE
    # One place for errors of all sections: right under the hotkey rows.
    assert app.eval("return document.querySelector('.hotkey-rows').nextElementSibling.textContent") == QUALITY_MESSAGE
    view = settings(app)
    assert (view["image_format"], view["jpg_quality"]) == ("png", 90)
    # The edits survive the failure; the next good view clears the error.
    replace_text(app, ".quality-field", "75")
    click(app, by_text("button", "적용", section_of("저장 형식과 파일 이름")))
    wait_until(lambda: read_page(app)["error"] is None, message="the error to clear")
    view = settings(app)
    assert (view["image_format"], view["jpg_quality"]) == ("jpg", 75)
    assert view["file_name_example"].endswith(".jpg")


def test_a_valid_pattern_moves_the_example_only_once_applied(app):
    page = open_settings(app)
    before = page["hint"]
    replace_text(app, "input[type=text].grow", "shot_%H%M")
    wait_until(lambda: read_page(app)["saveButtons"] == {"적용": True}, message="apply to be enabled")
    assert read_page(app)["hint"] == before
    click(app, by_text("button", "적용", section_of("저장 형식과 파일 이름")))
    page = wait_until(lambda: (p := read_page(app))["saveButtons"] == {"적용": False} and p, message="the applied view")
    example = settings(app)["file_name_example"]
    assert example.startswith("shot_") and example.endswith(".png") and len(example) == len("shot_1230.png")
    assert page["hint"].endswith(f"지금 저장하면 {example}")
    assert stored(app)["file_name_pattern"] == "shot_%H%M"


def test_auto_save_checkbox_round_trip(app):
    open_settings(app)
    label = "복사·고정·스크롤 캡처 결과도 이 폴더에 자동 저장"
    for expected in (True, False):
        click(app, by_text("label.check-line", label))
        wait_until(lambda: read_page(app)["autoSave"] == {"checked": expected, "enabled": True},
                   message=f"auto save {expected} on the page")
        assert settings(app)["auto_save"] is expected
        assert stored(app)["auto_save"] is expected


def test_autostart_checkbox_shows_and_changes_the_core_state(app):
    page = open_settings(app)
    state = settings(app)["autostart"]
    note = "개발 중인 앱에서는 설정할 수 없습니다. 설치한 앱에서 켜세요."
    if state is None:
        # Start at login cannot be set from this build: a disabled box and the note.
        assert page["autostart"] == {"checked": False, "enabled": False}
        assert page["notes"]["시작"] == [note]
        return
    assert page["autostart"] == {"checked": state, "enabled": True}
    assert page["notes"]["시작"] == []
    for expected in (not state, state):
        click(app, by_text("label.check-line", "로그인할 때 자동 실행"))
        wait_until(lambda: read_page(app)["autostart"] == {"checked": expected, "enabled": True},
                   message=f"autostart {expected} on the page")
        assert settings(app)["autostart"] is expected


# --- hotkeys: the real registrar's grabs, changed from the page -------------------

PROMPT = "키를 누르세요 (Esc 취소)"


def capture_row(app) -> dict:
    return read_page(app)["rows"][0]


def overlay_shown(app) -> bool:
    windows = find_windows_by_label("overlay-0", app.proc.pid)
    return bool(windows) and on_screen(windows[0])


def begin_capture(app):
    click(app, by_text("button", "변경", row_of("capture")))
    page = wait_until(lambda: (p := read_page(app))["rows"][0]["keys"] == PROMPT and p, message="the key prompt")
    # Every hotkey control waits while one row listens.
    assert all(row["buttons"] == {"변경": False, "초기화": False} for row in page["rows"])
    assert page["paused"]["enabled"] is False
    return page


def test_a_pressed_combination_becomes_the_capture_hotkey_until_reset(app):
    open_settings(app)
    begin_capture(app)
    assert settings(app)["paused"] is True
    xdotool("key", "ctrl+shift+a")
    wait_until(lambda: capture_row(app) == {"action": "capture", "label": "캡처", "keys": "Ctrl+Shift+A",
                                            "buttons": {"변경": True, "초기화": True}}, message="the new key")
    view = settings(app)
    assert (view["paused"], view["hotkeys"][0]["accelerators"]) == (False, ["Ctrl+Shift+A"])
    assert stored(app)["hotkeys"] == {"capture": "Ctrl+Shift+A"}

    # The old key is let go and the new one held.
    xdotool("key", "F1")
    observe_unchanged(lambda: overlay_shown(app), False, duration=1.0, message="the overlay after F1")
    xdotool("key", "ctrl+shift+a")
    wait_until(lambda: overlay_shown(app), message="a capture from Ctrl+Shift+A")
    xdotool("key", "Escape")
    wait_until(lambda: not overlay_shown(app), message="the capture to close")

    open_settings(app)
    click(app, by_text("button", "초기화", row_of("capture")))
    wait_until(lambda: capture_row(app)["keys"] == "F1", message="the default key back")
    assert capture_row(app)["buttons"] == {"변경": True, "초기화": False}
    assert stored(app)["hotkeys"] == {}


@pytest.mark.parametrize("paused", [False, True])
def test_escape_while_capturing_changes_nothing_and_restores_the_pause(app, paused):
    open_settings(app)
    if paused:
        click(app, by_text("label.check-line", "단축키 일시 해제(다시 시작하면 켜집니다)"))
        wait_until(lambda: settings(app)["paused"], message="the hotkeys to pause")
    before = settings(app)
    page = begin_capture(app)
    # The box keeps showing the state from before the capture.
    assert page["paused"] == {"checked": paused, "enabled": False}
    xdotool("key", "Escape")
    wait_until(lambda: capture_row(app)["keys"] == "F1", message="the row to stop listening")
    assert read_page(app)["paused"] == {"checked": paused, "enabled": True}
    after = settings(app)
    assert (after["paused"], after["hotkeys"]) == (paused, before["hotkeys"])


def test_another_actions_key_while_capturing_fires_nothing_and_is_refused(app):
    open_settings(app)
    begin_capture(app)
    # F3 is the paste hotkey; paused, it must not reach its action.
    xdotool("key", "F3")
    page = wait_until(lambda: (p := read_page(app))["error"] and p, message="the refusal")
    assert page["error"] == f"'{page['rows'][1]['label']}' 동작이 이미 쓰고 있는 단축키입니다"
    assert page["rows"][0]["keys"] == "F1"
    assert settings(app)["paused"] is False
    observe_unchanged(lambda: [line for line in app.stderr_lines() if line.startswith("고정 동작 실패")], [],
                      message="the paste action")


def test_leaving_the_window_while_capturing_ends_the_capture_and_unpauses(app):
    open_settings(app)
    begin_capture(app)
    # Another program's window takes the focus; the capture must not keep the hotkeys paused behind it.
    with client_window("400x200+40+40", "elsewhere") as other:
        xdotool("windowactivate", "--sync", str(other))
        wait_until(lambda: capture_row(app)["keys"] == "F1", message="the row to stop listening")
        wait_until(lambda: settings(app)["paused"] is False, message="the hotkeys back")
