"""Global hotkeys in the real app: F1 anywhere freezes the screen, a key another program holds is
reported without costing the others, and paused keys do nothing."""

from __future__ import annotations

import pytest

from capture_helpers import freeze, overlay_closed, wait_all_overlays_gone, xdotool
from harness import observe_unchanged
from held_keys import held_key


def press_capture_key(app):
    xdotool("key", "F1")


def end_capture(app):
    assert app.invoke("cancel_capture", label="overlay-0") == {"ok": None}
    wait_all_overlays_gone(app, 1)


@pytest.fixture(scope="class")
def f3_held():
    with held_key("F3"):
        yield


@pytest.fixture(scope="class")
def shared_app(f3_held, shared_app):
    """The shared app, started while another program holds F3, the default paste key."""
    return shared_app


class TestHotkeys:
    def test_a_key_held_elsewhere_is_reported_while_the_others_work(self, shared_app):
        line = shared_app.wait_for_line("단축키 F3 ")
        assert line == "단축키 F3 등록 실패: 다른 프로그램이 이미 쓰고 있습니다"
        assert shared_app.invoke("get_settings")["ok"]["failed"] == ["F3 (클립보드 이미지 고정)"]
        freeze(shared_app, start=press_capture_key)
        end_capture(shared_app)

    def test_paused_keys_do_nothing_until_resumed(self, shared_app):
        view = shared_app.invoke("set_hotkeys_paused", {"paused": True})["ok"]
        assert view["paused"] is True
        press_capture_key(shared_app)
        observe_unchanged(lambda: overlay_closed(shared_app), True, duration=1.0,
                          message="the overlay closed after F1 while paused")

        view = shared_app.invoke("set_hotkeys_paused", {"paused": False})["ok"]
        assert (view["paused"], view["failed"]) == (False, ["F3 (클립보드 이미지 고정)"])
        freeze(shared_app, start=press_capture_key)
        end_capture(shared_app)
