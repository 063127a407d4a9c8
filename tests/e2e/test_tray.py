"""The tray of the real app as a panel sees it: the item registered with a watcher stand-in, its menu
read and chosen over D-Bus; and start at login through the commands, as the files on disk show it."""

from __future__ import annotations

import os
import shlex
from pathlib import Path

import pytest

from harness import (E2E_BINARY, ask, find_windows_by_label, make_env, observe_unchanged, run_client, start_app,
                     stop_app, wait_until, window_info)
from tray_menu import pid_of, registered_items, running_watcher, tray_menu_of

ENTRIES = [
    ("캡처", ["F1"]),
    ("클립보드 이미지 고정", ["F3"]),
    ("닫은 고정 창 복구", None),
    ("고정 창 숨기기/보이기", ["Shift", "F3"]),
    ("고정 창 클릭 통과 켜기/끄기", ["Alt", "F3"]),
    (None, None),
    ("설정…", None),
    ("단축키 일시 해제", None),
    (None, None),
    ("재시작", None),
    ("종료", None),
]


@pytest.fixture(scope="module")
def watcher():
    with running_watcher():
        yield


@pytest.fixture(scope="module")
def tray_app(watcher, tmp_path_factory):
    """One app for the tests that leave it running, started while the watcher runs."""
    root = tmp_path_factory.mktemp("tray-app")
    app = start_app(make_env(root), root / "app.stderr")
    yield app
    assert stop_app(app) == 0, app.stderr()


def alive(pid: int) -> bool:
    """Running, not merely waiting to be reaped."""
    try:
        return " Z " not in Path(f"/proc/{pid}/stat").read_text().split(")", 1)[1][:3]
    except FileNotFoundError:
        return False


def test_an_app_started_before_the_watcher_registers_and_quit_ends_it_with_0(tmp_path):
    # First in the file: the module's watcher does not run yet.
    app = start_app(make_env(tmp_path), tmp_path / "app.stderr")
    try:
        with running_watcher():
            tray_menu_of(app.proc.pid).click("종료")
            assert app.wait_exit(30) == 0, app.stderr()
    finally:
        app.kill()


def test_the_menu_has_its_entries_in_order_with_the_key_hints(tray_app):
    entries = tray_menu_of(tray_app.proc.pid).entries()
    assert [(e.label, e.shortcut) for e in entries] == ENTRIES
    assert [e.separator for e in entries] == [e[0] is None for e in ENTRIES]
    pause = entries[7]
    assert (pause.check, pause.ticked, pause.enabled) == (True, False, True)
    assert not any(e.check for e in entries if e is not pause)


def test_the_capture_hint_follows_its_key(tray_app):
    menu = tray_menu_of(tray_app.proc.pid)
    for accelerator, hint in (("Ctrl+Shift+A", ["Control", "Shift", "a"]), (None, ["F1"])):
        assert "ok" in tray_app.invoke("set_hotkey", {"action": "capture", "accelerator": accelerator})
        wait_until(lambda: menu.entries()[0].shortcut == hint, message=f"the capture hint {hint}")


def test_settings_entry_shows_the_one_settings_window(tray_app):
    menu = tray_menu_of(tray_app.proc.pid)
    assert window_info(tray_app.main_window).get("map_state") != "IsViewable"
    for _ in range(2):
        menu.click("설정…")
        wait_until(lambda: window_info(tray_app.main_window).get("map_state") == "IsViewable",
                   message="the settings window shown")
        assert find_windows_by_label("main", tray_app.proc.pid) == [tray_app.main_window]


def test_pause_entry_ticks_with_the_pause_and_back(tray_app):
    menu = tray_menu_of(tray_app.proc.pid)
    for paused in (True, False):
        menu.click("단축키 일시 해제")
        wait_until(lambda: menu.entries()[7].ticked is paused, message=f"the pause entry ticked={paused}")
        assert tray_app.invoke("get_settings")["ok"]["paused"] is paused
    # From the settings side too.
    tray_app.invoke("set_hotkeys_paused", {"paused": True})
    wait_until(lambda: menu.entries()[7].ticked, message="the pause entry ticked by the command")
    tray_app.invoke("set_hotkeys_paused", {"paused": False})
    wait_until(lambda: not menu.entries()[7].ticked, message="the pause entry unticked by the command")


def test_start_at_login_writes_and_removes_the_entry(tray_app):
    entry = Path(tray_app.env["XDG_CONFIG_HOME"]) / "autostart" / "veltrox.desktop"
    assert tray_app.invoke("get_settings")["ok"]["autostart"] is False

    assert tray_app.invoke("set_autostart", {"enabled": True})["ok"]["autostart"] is True
    lines = entry.read_text().splitlines()
    assert lines[0] == "[Desktop Entry]"
    exec_line = next(line for line in lines if line.startswith("Exec="))
    assert shlex.split(exec_line[len("Exec="):]) == [os.path.realpath(E2E_BINARY)]
    assert "Type=Application" in lines and "Name=veltrox" in lines
    assert tray_app.invoke("get_settings")["ok"]["autostart"] is True

    assert tray_app.invoke("set_autostart", {"enabled": False})["ok"]["autostart"] is False
    assert not entry.exists()
    assert tray_app.invoke("get_settings")["ok"]["autostart"] is False


def instances_in(env: dict) -> list[int]:
    """Running processes with a tray item whose runtime folder is env's: the instances of one test."""
    wanted = f"XDG_RUNTIME_DIR={env['XDG_RUNTIME_DIR']}".encode()
    found = []
    for item in registered_items():
        pid = pid_of(item.partition("/")[0])
        try:
            if wanted in Path(f"/proc/{pid}/environ").read_bytes().split(b"\0") and alive(pid):
                found.append(pid)
        except FileNotFoundError:
            pass
    return found


def test_restart_leaves_exactly_one_running_instance(watcher, tmp_path):
    env = make_env(tmp_path)
    app = start_app(env, tmp_path / "app.stderr")
    try:
        tray_menu_of(app.proc.pid).click("재시작")
        assert app.wait_exit(30) == 0, app.stderr()
        fresh = wait_until(lambda: [pid for pid in instances_in(env) if pid != app.proc.pid], timeout=60,
                           message="the fresh instance's tray item")
        observe_unchanged(lambda: instances_in(env), fresh, duration=1.0, message="the running instances")
        assert len(fresh) == 1
        # Its tray item may show before its socket is served.
        wait_until(lambda: ask(env, "ping"), message="the fresh instance's socket")
        assert run_client(env, "quit").returncode == 0
        wait_until(lambda: not alive(fresh[0]), message="the fresh instance to end")
    finally:
        app.kill()
