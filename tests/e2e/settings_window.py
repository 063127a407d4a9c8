"""The settings window driven like a user: clicks and keys through xdotool, its text read through eval."""

from __future__ import annotations

import subprocess

from harness import active_window, js, run_client, wait_until, window_rect

# What the page shows, read in one go; controls are found by their visible text.
READ_PAGE = """
    const text = (el) => el ? el.textContent : null;
    const shown = (el) => !!el && !el.closest("[hidden]");
    const buttons = (root) => Object.fromEntries([...root.querySelectorAll("button")].map((b) => [b.textContent, !b.disabled]));
    const box = (label) => {
        const line = [...document.querySelectorAll("label.check-line")].find((l) => l.textContent === label);
        return line ? { checked: line.querySelector("input").checked, enabled: !line.querySelector("input").disabled } : null;
    };
    const sections = Object.fromEntries([...document.querySelectorAll("section")].map((s) => [text(s.querySelector("h2")), s]));
    const muted = (name) => [...(sections[name]?.querySelectorAll("p.muted") ?? [])].filter(shown).map(text);
    const error = document.querySelector(".error-text");
    return {
        loading: text(document.querySelector(".loading")),
        headings: Object.keys(sections),
        rows: [...document.querySelectorAll(".hotkey-row")].map((row) => ({
            action: row.dataset.action,
            label: text(row.querySelector(".hotkey-label")),
            keys: text(row.querySelector(".hotkey-keys")),
            buttons: buttons(row),
        })),
        error: shown(error) ? text(error) : null,
        notes: Object.fromEntries(Object.keys(sections).map((name) => [name, muted(name)])),
        paused: box("단축키 일시 해제(다시 시작하면 켜집니다)"),
        autostart: box("로그인할 때 자동 실행"),
        autoSave: box("복사·고정·스크롤 캡처 결과도 이 폴더에 자동 저장"),
        qualityShown: shown(document.querySelector(".quality-field")),
        hint: text(document.querySelector(".hint")),
        folder: text(document.querySelector(".folder-path")),
        folderButtons: sections["빠른 저장 폴더"] ? buttons(sections["빠른 저장 폴더"]) : {},
        saveButtons: sections["저장 형식과 파일 이름"] ? buttons(sections["저장 형식과 파일 이름"]) : {},
    };
"""


def read_page(app) -> dict:
    return app.eval(READ_PAGE)


def open_settings(app) -> dict:
    """Shows the settings window through the instance request and waits for its sections; returns the page."""
    result = run_client(app.env, "settings")
    assert (result.returncode, result.stderr) == (0, "")
    wait_until(lambda: active_window() == app.main_window, message="the settings window to get the focus")
    # The window manager may still be placing it; clicks need where it ends up.
    last = [None]

    def placed():
        rect = window_rect(app.main_window)
        steady, last[0] = rect == last[0], rect
        return steady
    wait_until(placed, interval=0.1, message="the settings window to stay put")
    return wait_until(lambda: (page := read_page(app))["headings"] and page, message="the settings sections")


def xdotool(*args: str):
    subprocess.run(["xdotool", *args], check=True, timeout=30)


def _center(app, finder: str) -> tuple[int, int]:
    """Screen point at the middle of the element finder() returns, scrolled into view first."""
    rect = app.eval(f"""
        const el = ({finder})();
        if (!el) return null;
        el.scrollIntoView({{ block: "center" }});
        const r = el.getBoundingClientRect();
        const [x, y] = [r.left + r.width / 2, r.top + r.height / 2];
        const hit = document.elementFromPoint(x, y);
        return hit && (hit === el || el.contains(hit) || hit.contains(el)) ? [x, y] : null;
    """)
    assert rect is not None, f"nothing on the page matches {finder}, or it is covered"
    x, y, _, _ = window_rect(app.main_window)
    return x + round(rect[0]), y + round(rect[1])


def by_text(selector: str, label: str, within: str = "document") -> str:
    """A finder for the element matching selector whose text is label, inside the element within finds."""
    return (f"() => [...{within}.querySelectorAll({js(selector)})]"
            f".find((el) => el.textContent === {js(label)})")


def row_of(action: str) -> str:
    return f"document.querySelector({js(f'.hotkey-row[data-action={action}]')})"


def section_of(heading: str) -> str:
    return f"[...document.querySelectorAll('section')].find((s) => s.querySelector('h2').textContent === {js(heading)})"


def click(app, finder: str):
    x, y = _center(app, finder)
    xdotool("mousemove", "--sync", str(x), str(y), "click", "1")


def replace_text(app, selector: str, text: str):
    """Clicks into the field and types text over what it held."""
    click(app, f"() => document.querySelector({js(selector)})")
    xdotool("key", "--clearmodifiers", "ctrl+a", "BackSpace")
    if text:
        xdotool("type", "--delay", "20", text)
