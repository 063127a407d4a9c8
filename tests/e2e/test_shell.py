"""The app shell end to end: real binary, real X server, real web views."""

from __future__ import annotations

import socket
import subprocess
from pathlib import Path

import pytest

from harness import (
    MAX_REQUEST,
    E2E_BINARY,
    PERMISSION_LINE,
    SHIPPED_BINARY,
    active_window,
    ask,
    ask_raw,
    client_list,
    find_windows_by_label,
    js,
    make_env,
    observe_unchanged,
    run_client,
    socket_path,
    start_app,
    stop_app,
    wait_until,
    window_info,
    window_props,
    windows_of_process,
)

ECHO_OK = {"text": "a", "n": 1, "u": 1, "flag": False}
CAPTURE_1080P = 1920 * 1080 * 4 + 8
CAPTURE_4K = 3840 * 2160 * 4 + 8
EIGHT_K_PICTURE = 7680 * 4320 * 4
LARGEST_BODY = 128 << 20
BODY_TOO_LARGE = "명령 내용이 너무 큽니다: 최대 128 MB"
SHIPPED_APP_MODULE = SHIPPED_BINARY.with_name("libveltrox_app.so")


def pattern_sample(size: int, stride: int = 4099) -> int:
    """Mirror of the page-side sample checksum over bytes i % 251."""
    sample = 0
    for i in range(0, size, stride):
        sample = (sample * 31 + i % 251) & 0xFFFFFFFF
    return sample


def show_settings(app):
    result = run_client(app.env, "settings")
    assert (result.returncode, result.stderr) == (0, "")
    wait_until(lambda: window_info(app.main_window).get("map_state") == "IsViewable", message="main to be shown")


# --- start-up and the main window ---------------------------------------------


class TestStartUp:
    def test_main_exists_hidden_and_nothing_written_to_config(self, app):
        info = window_info(app.main_window)
        assert info["map_state"] == "IsUnMapped"
        assert app.main_window not in client_list()
        assert window_props(app.main_window, "_VELTROX_LABEL")["_VELTROX_LABEL"] == ("UTF8_STRING", "main")
        assert list(Path(app.env["XDG_CONFIG_HOME"]).rglob("*")) == []
        assert app.eval("return [location.href, window.__veltrox.windowLabel()]") == [
            "veltrox://app/index.html", "main"]

    def test_permission_line_written_exactly_once(self, app):
        assert app.wait_for_line(PERMISSION_LINE) == PERMISSION_LINE
        assert app.stderr_lines().count(PERMISSION_LINE) == 1

    def test_settings_request_shows_and_focuses_main(self, app):
        show_settings(app)
        w = app.main_window
        wait_until(lambda: w in client_list(), message="main to be managed by the window manager")
        wait_until(lambda: active_window() == w, message="main to get the focus")
        info = window_info(w)
        assert (info["width"], info["height"]) == (560, 520)
        assert window_props(w, "_NET_WM_NAME")["_NET_WM_NAME"][1] == "veltrox 설정"
        # The window manager draws a title bar only for a decorated window.
        extents = window_props(w, "_NET_FRAME_EXTENTS")["_NET_FRAME_EXTENTS"][1]
        assert int(extents.split(",")[2]) > 0, extents

        # Asking again reuses the one window.
        show_settings(app)
        assert find_windows_by_label("main", app.proc.pid) == [w]

    def test_closing_main_hides_it_and_settings_brings_it_back(self, app):
        show_settings(app)
        w = app.main_window
        wait_until(lambda: active_window() == w, message="main to get the focus")
        # The window manager's close asks the app through WM_DELETE_WINDOW.
        subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+F4"], check=True)
        wait_until(lambda: window_info(w).get("map_state") == "IsUnMapped", message="main to be hidden")
        assert app.proc.poll() is None
        assert find_windows_by_label("main", app.proc.pid) == [w]
        show_settings(app)
        assert app.eval("return window.__veltrox.windowLabel()") == "main"


# --- commands called from the page --------------------------------------------


class TestPageCommands:
    @pytest.mark.parametrize("args", [
        {"text": "", "n": 0, "u": 0, "flag": False},
        {"text": "가나다 😀 \u2028\u2029 \"q\" \\ </script> \u0000", "n": -2147483648, "u": 4294967295, "flag": True},
        {"text": "x" * 2000, "n": 2147483647, "u": 1, "flag": False, "extra": [1, 2]},
    ], ids=["empty", "unicode-and-limits", "long-with-extra-key"])
    def test_echo_round_trip_with_implicit_label(self, shared_app, args):
        answer = shared_app.invoke("test_echo", args)
        expected = {k: args[k] for k in ("text", "n", "u", "flag")}
        assert answer == {"ok": {**expected, "label": "main"}}

    def test_label_comes_from_the_core_not_the_page(self, app):
        app.eval('window.__veltroxLabel = "overlay-0"; return null')
        assert app.invoke("test_echo", ECHO_OK)["ok"]["label"] == "main"

    @pytest.mark.parametrize("args, error", [
        ({"n": 1, "u": 1, "flag": True}, "인자가 잘못되었습니다: 'text' 값이 없습니다"),
        ({"text": "a", "u": 1, "flag": True}, "인자가 잘못되었습니다: 'n' 값이 없습니다"),
        ({"text": 5, "n": 1, "u": 1, "flag": True}, "인자가 잘못되었습니다: 'text' 값은 문자열이어야 합니다"),
        ({"text": "a", "n": "1", "u": 1, "flag": True}, "인자가 잘못되었습니다: 'n' 값은 정수이어야 합니다"),
        ({"text": "a", "n": 1.5, "u": 1, "flag": True}, "인자가 잘못되었습니다: 'n' 값은 정수이어야 합니다"),
        ({"text": "a", "n": 1, "u": 1, "flag": 1}, "인자가 잘못되었습니다: 'flag' 값은 참/거짓이어야 합니다"),
        ({"text": "a", "n": 1, "u": 1, "flag": None}, "인자가 잘못되었습니다: 'flag' 값은 참/거짓이어야 합니다"),
        ({"text": "a", "n": 2147483648, "u": 1, "flag": True}, "인자가 잘못되었습니다: 'n' 값이 범위를 벗어났습니다"),
        ({"text": "a", "n": -2147483649, "u": 1, "flag": True}, "인자가 잘못되었습니다: 'n' 값이 범위를 벗어났습니다"),
        ({"text": "a", "n": 1, "u": -1, "flag": True}, "인자가 잘못되었습니다: 'u' 값이 범위를 벗어났습니다"),
        ({"text": "a", "n": 1, "u": 4294967296, "flag": True}, "인자가 잘못되었습니다: 'u' 값이 범위를 벗어났습니다"),
    ])
    def test_bad_arguments_are_refused_with_their_reason(self, shared_app, args, error):
        assert shared_app.invoke("test_echo", args) == {"error": error}

    @pytest.mark.parametrize("body, status, text", [
        ("[1, 2]", 400, "인자가 잘못되었습니다: JSON 객체가 필요합니다"),
        ("{not json", 400, "인자가 잘못되었습니다: JSON을 읽을 수 없습니다"),
    ])
    def test_malformed_json_bodies_are_refused(self, shared_app, body, status, text):
        answer = shared_app.eval(f"""
            const r = await fetch("veltrox://app/ipc/test_echo",
                {{ method: "POST", headers: {{ "content-type": "application/json" }}, body: {js(body)} }});
            return [r.status, await r.text()];
        """)
        assert answer == [status, text]

    def test_unknown_command(self, shared_app):
        assert shared_app.invoke("no_such_command", {}) == {"error": "알 수 없는 명령입니다: no_such_command"}

    @pytest.mark.parametrize("size, headers, region", [
        (0, {}, None),
        (1000, {"x-region": "12,-4,300,200"}, "12,-4,300,200"),
        (5 * 1024 * 1024 + 3, {"X-Region": "0,0,1,1"}, "0,0,1,1"),
    ])
    def test_binary_body_with_headers(self, shared_app, size, headers, region):
        answer = shared_app.eval(f"""
            const bytes = new Uint8Array({size});
            for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7 + 3) & 255;
            return await window.__veltrox.invokeBinary("test_binary", bytes, {js(headers)});
        """)
        expected_sum = sum((i * 7 + 3) & 255 for i in range(size)) & 0xFFFFFFFF
        assert answer == {"size": size, "region": region, "sum": expected_sum}

    def test_a_body_sent_ahead_is_taken_once_and_one_never_sent_is_refused(self, shared_app):
        answer = shared_app.eval("""
            const named = (id) => fetch("veltrox://app/ipc/test_binary", { method: "POST",
                headers: { "content-type": "application/octet-stream", "x-veltrox-body": id }, body: new ArrayBuffer(0) })
                .then(async (r) => [r.status, r.status === 200 ? await r.json() : await r.text()]);
            const stored = await new Promise((done) =>
                window.__veltroxStageBody("ahead-1", new Uint8Array([5, 6, 7]).buffer, done));
            return [stored, await named("ahead-1"), await named("ahead-1"), await named("never-sent")];
        """)
        refused = [400, "명령 내용을 받지 못했습니다"]
        assert answer == [True, [200, {"size": 3, "region": None, "sum": 18}], refused, refused]

    @pytest.mark.parametrize("send, size, answer", [
        ("invokeBinary", EIGHT_K_PICTURE, {"size": EIGHT_K_PICTURE, "region": None, "sum": 0}),
        ("invokeBinary", LARGEST_BODY + 1, BODY_TOO_LARGE),
        ("fetch", LARGEST_BODY + 1, [413, BODY_TOO_LARGE]),
    ])
    def test_bodies_up_to_an_8k_picture_are_taken_and_larger_ones_refused(self, shared_app, send, size, answer):
        got = shared_app.eval(f"""
            const bytes = new Uint8Array({size});
            if ({js(send)} === "invokeBinary")
                return await window.__veltrox.invokeBinary("test_binary", bytes, {{}}).catch((text) => text);
            const r = await fetch("veltrox://app/ipc/test_binary", {{ method: "POST",
                headers: {{ "content-type": "application/octet-stream" }}, body: bytes }});
            return [r.status, await r.text()];
        """)
        assert got == answer

    def test_binary_command_called_with_json(self, shared_app):
        assert shared_app.invoke("test_binary", {"x": 1}) == {"error": "이미지 데이터가 없습니다"}


# --- large raw answers ---------------------------------------------------------


class TestRawAnswers:
    @pytest.mark.parametrize("size, plain", [
        (1000, True),
        (1000, False),
        (CAPTURE_1080P, False),
        (CAPTURE_1080P, True),
        (CAPTURE_4K, False),
        (CAPTURE_4K, True),
    ])
    def test_bytes_arrive_exactly(self, shared_app, size, plain):
        answer = shared_app.eval(f"""
            const b = await window.__veltrox.invoke("test_raw_answer", {{ size: {size}, plain: {js(plain)} }});
            if (!(b instanceof ArrayBuffer)) return {{ notABuffer: Object.prototype.toString.call(b) }};
            const u = new Uint8Array(b);
            let bad = 0, first = -1;
            for (let i = 0; i < u.length; i++) if (u[i] !== i % 251) {{ bad++; if (first < 0) first = i; }}
            let sample = 0;
            for (let i = 0; i < u.length; i += 4099) sample = (sample * 31 + u[i]) >>> 0;
            const at = (i) => u[i];
            return {{ length: u.length, bad, first, sample,
                      picks: [at(0), at(1), at(250), at(251), at(u.length >> 1), at(u.length - 2), at(u.length - 1)] }};
        """)
        picks = [0, 1, 250, 251, size >> 1, size - 2, size - 1]
        assert answer == {"length": size, "bad": 0, "first": -1, "sample": pattern_sample(size),
                          "picks": [i % 251 for i in picks]}

    @pytest.mark.parametrize("size, plain, shared", [
        (256 * 1024 - 1, False, False),
        (256 * 1024, False, True),
        (CAPTURE_4K, False, True),
        (CAPTURE_4K, True, False),
    ])
    def test_transport_is_chosen_by_size_and_request(self, shared_app, size, plain, shared):
        # Catches the shared-memory path silently falling back to the slow one.
        answer = shared_app.eval(f"""
            const id = "probe-" + Math.random().toString(36).slice(2);
            const original = window.__veltroxRaw;
            let got = null;
            window.__veltroxRaw = (i, b) => {{ got = {{ id: i, length: b.byteLength, last: new Uint8Array(b)[b.byteLength - 1] }}; }};
            try {{
                const r = await fetch("veltrox://app/ipc/test_raw_answer", {{ method: "POST",
                    headers: {{ "content-type": "application/json", "x-veltrox-call": id }},
                    body: JSON.stringify({{ size: {size}, plain: {js(plain)} }}) }});
                const body = await r.arrayBuffer();
                return {{ status: r.status, marker: r.headers.get("x-veltrox-shm") === id,
                          bodyLength: body.byteLength < 64 ? "small" : body.byteLength, got: got && {{ ...got, sameId: got.id === id, id: undefined }} }};
            }} finally {{ window.__veltroxRaw = original; }}
        """)
        last = (size - 1) % 251
        if shared:
            assert answer == {"status": 200, "marker": True, "bodyLength": "small",
                              "got": {"length": size, "last": last, "sameId": True}}
        else:
            assert answer == {"status": 200, "marker": False, "bodyLength": size, "got": None}


# --- events --------------------------------------------------------------------

WAIT_EVENT = """
    const got = new Promise((resolve) => {{
        const off = window.__veltrox.listen({name}, (p) => {{ off(); resolve({{ payload: p }}); }});
    }});
    const timeout = new Promise((resolve) => setTimeout(() => resolve("timeout"), 15000));
"""


class TestEvents:
    @pytest.mark.parametrize("payload", [
        {"a": [1, "가"], "b": None, "c": {"d": True}},
        "줄\u2028바꿈 </script> \"",
        -7.5,
        None,
    ], ids=["object", "string", "number", "null"])
    def test_core_event_reaches_page_listener(self, shared_app, payload):
        answer = shared_app.eval(WAIT_EVENT.format(name=js("test:ping")) + f"""
            const sent = await window.__veltrox.invoke("test_emit", {{ name: "test:ping", payload: {js(payload)} }});
            return {{ sent, received: await Promise.race([got, timeout]) }};
        """)
        assert answer == {"sent": None, "received": {"payload": payload}}

    def test_page_capture_active_is_broadcast_back_to_sender(self, shared_app):
        answer = shared_app.eval(WAIT_EVENT.format(name=js("capture:active")) + """
            await window.__veltrox.emit("capture:active", { active: true, label: window.__veltrox.windowLabel() });
            return await Promise.race([got, timeout]);
        """)
        assert answer == {"payload": {"active": True, "label": "main"}}

    @pytest.mark.parametrize("name", ["test:ping", "capture:done", "settings:changed"])
    def test_page_may_not_send_other_events(self, shared_app, name):
        # Broadcasts keep their order, so the marker arriving first proves the refused one never went out.
        answer = shared_app.eval(f"""
            const seen = [];
            const offs = [window.__veltrox.listen({js(name)}, () => seen.push("refused")),
                          window.__veltrox.listen("test:marker", () => seen.push("marker"))];
            let rejection = null;
            try {{ await window.__veltrox.emit({js(name)}, {{ x: 1 }}); }} catch (e) {{ rejection = e; }}
            await window.__veltrox.invoke("test_emit", {{ name: "test:marker", payload: null }});
            const deadline = performance.now() + 15000;
            while (!seen.includes("marker") && performance.now() < deadline) await new Promise((r) => setTimeout(r, 10));
            offs.forEach((off) => off());
            return {{ rejection, seen }};
        """)
        assert answer == {"rejection": f"페이지가 보낼 수 없는 이벤트입니다: {name}", "seen": ["marker"]}


# --- one instance and the command line --------------------------------------------


class TestInstance:
    @pytest.mark.parametrize("binary", [E2E_BINARY, SHIPPED_BINARY], ids=["test-build", "shipped"])
    def test_second_launch_defers_to_the_running_one(self, app, binary):
        second = subprocess.run([str(binary)], env=app.env, capture_output=True, text=True, timeout=60)
        assert (second.returncode, second.stderr) == (0, "veltrox is already running\n")
        assert app.proc.poll() is None
        assert find_windows_by_label("main", app.proc.pid) == [app.main_window]
        assert app.invoke("test_echo", ECHO_OK)["ok"]["label"] == "main"

    @pytest.mark.parametrize("request_", ["quit", "settings", "capture"])
    def test_client_without_instance(self, app_env, request_):
        result = run_client(app_env, request_)
        assert (result.returncode, result.stderr) == (1, "veltrox: veltrox is not running\n")

    @pytest.mark.parametrize("args", [["frobnicate"], ["--quit"], [""]])
    def test_unknown_argument_prints_usage(self, app_env, args):
        result = run_client(app_env, *args)
        assert result.returncode == 2
        assert result.stderr.startswith("usage: veltrox")

    def test_quit_ends_the_instance_cleanly_and_frees_it(self, app, tmp_path):
        result = run_client(app.env, "quit")
        assert (result.returncode, result.stderr) == (0, "")
        assert app.wait_exit(30) == 0
        assert not socket_path(app.env).exists()
        # The lock went with it: a new instance starts in the same folders.
        again = start_app(app.env, tmp_path / "again.stderr")
        assert stop_app(again) == 0

    def test_new_instance_after_a_crash(self, app, tmp_path):
        app.kill()
        assert socket_path(app.env).exists()  # left behind by the killed process
        assert run_client(app.env, "quit").stderr == "veltrox: veltrox is not running\n"
        again = start_app(app.env, tmp_path / "again.stderr")
        assert again.invoke("test_echo", ECHO_OK)["ok"]["label"] == "main"
        assert stop_app(again) == 0

    @pytest.mark.parametrize("mode", [0o755, 0o770, 0o701])
    def test_refuses_a_runtime_folder_others_can_enter(self, tmp_path, mode):
        env = make_env(tmp_path, runtime_mode=mode)
        result = subprocess.run([str(SHIPPED_BINARY)], env=env, capture_output=True, text=True, timeout=60)
        assert result.returncode == 1
        assert "unsafe runtime folder" in result.stderr
        assert not socket_path(env).exists()

    @staticmethod
    def _send_overlong(env):
        return ask_raw(env, b"eval main " + b"x" * (MAX_REQUEST + 1000) + b"\n")

    def test_overlong_request_does_not_stop_the_instance(self, app):
        try:
            self._send_overlong(app.env)
        except ConnectionResetError:
            pass  # what the client gets back is the next test's concern
        assert ask(app.env, "no-such-request") == (False, "unknown request: no-such-request")
        assert app.invoke("test_echo", ECHO_OK)["ok"]["label"] == "main"

    def test_overlong_request_gets_an_error_answer(self, app):
        assert self._send_overlong(app.env) == b"error\nrequest too long"


class TestShippedBuild:
    # The program only reads the command line; the app it starts is the module beside it.
    @pytest.mark.parametrize("shipped_file, own_text", [
        (SHIPPED_BINARY, b"usage: veltrox ["),
        (SHIPPED_APP_MODULE, b"unknown request: "),
    ], ids=["program", "app-module"])
    def test_has_no_test_commands(self, shipped_file, own_text):
        shipped, test_build = shipped_file.read_bytes(), E2E_BINARY.read_bytes()
        assert own_text in shipped  # the right file is searched
        for needle in (b"test_echo", b"test_raw_answer", b"test_emit", b"usage: eval <label>",
                       b"webkit_web_view_call_async_javascript_function"):
            assert needle in test_build  # the search itself works
            assert needle not in shipped

    def test_shipped_instance_has_no_eval_request(self, app_env, tmp_path):
        shipped = start_app(app_env, tmp_path / "shipped.stderr", binary=SHIPPED_BINARY, wait_page=False)
        try:
            assert ask(app_env, 'eval main return 1') == (False, "unknown request: eval")
            assert shipped.stderr_lines().count(PERMISSION_LINE) == 1
        finally:
            assert stop_app(shipped) == 0


def free_port() -> int:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def accepts(port: int) -> bool:
    with socket.socket() as client:
        return client.connect_ex(("127.0.0.1", port)) == 0


class TestInspector:
    INSPECTOR_VARIABLES = ("WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER")

    @pytest.mark.parametrize("devtools, served", [("0", False), ("", False), ("1", True)])
    def test_the_engines_inspector_variables_serve_only_with_devtools(self, app_env, tmp_path, devtools, served):
        ports = {name: free_port() for name in self.INSPECTOR_VARIABLES}
        env = {**app_env, "VELTROX_DEVTOOLS": devtools, **{name: f"127.0.0.1:{port}" for name, port in ports.items()}}
        app = start_app(env, tmp_path / "app.stderr")
        try:
            # The engine opens them with its first web view, long before main's page has loaded; here only
            # the HTTP one ever listens, so it is the one that shows the check can see a server.
            listening = {name for name, port in ports.items() if accepts(port)}
            assert listening == ({"WEBKIT_INSPECTOR_HTTP_SERVER"} if served else set())
        finally:
            assert stop_app(app) == 0


# --- what a page may reach -----------------------------------------------------------


class TestPageSafety:
    @pytest.mark.parametrize("target", [
        "veltrox://app/other.html",
        "veltrox://app/app.js",
        "file:///etc/passwd",
        "http://127.0.0.1:9/",
        "about:blank",
        "data:text/html,<p>x</p>",
    ])
    def test_navigation_away_from_the_document_is_refused(self, app, target):
        app.eval(f"window.__probe = 1; location.href = {js(target)}; return null")
        probe = lambda: app.eval("return [location.href, window.__probe ?? null, window.__veltrox.windowLabel()]")
        observe_unchanged(probe, ["veltrox://app/index.html", 1, "main"], duration=1.0, message="the page")
        assert app.invoke("test_echo", ECHO_OK)["ok"]["label"] == "main"

    def test_navigation_within_the_document_is_seen_by_the_same_probe(self, app):
        # Control for the test above: an allowed navigation does show up within its window.
        app.eval('window.__probe = 1; location.href = "veltrox://app/index.html?view=settings"; return null')
        wait_until(lambda: app.eval("return [location.href, window.__probe ?? null]")
                   == ["veltrox://app/index.html?view=settings", None], timeout=10, message="the allowed navigation")

    @pytest.mark.parametrize("url, method, outcome", [
        ("veltrox://app/app.js", "GET", 200),
        ("veltrox://app/ipc/test_echo", "GET", 405),
        ("veltrox://app/ipc/test_echo", "PUT", 405),
        ("veltrox://app/event/capture:active", "GET", 405),
        ("veltrox://app/../../etc/passwd", "GET", 404),
        ("veltrox://app/%2e%2e/%2e%2e/etc/passwd", "GET", 404),
        ("veltrox://app/..%2f..%2fetc%2fpasswd", "GET", 404),
        ("veltrox://app/.hidden", "GET", 404),
        ("veltrox://app/nothing-here.js", "GET", 404),
        ("veltrox://other/index.html", "GET", "TypeError"),
        ("file:///etc/passwd", "GET", "TypeError"),
    ])
    def test_fetch_reaches_only_app_resources_and_posted_commands(self, shared_app, url, method, outcome):
        answer = shared_app.eval(f"""
            try {{ return (await fetch({js(url)}, {{ method: {js(method)} }})).status; }}
            catch (e) {{ return e.name; }}
        """)
        assert answer == outcome

    @pytest.mark.parametrize("url", ["veltrox://app/index.html", "about:blank", "http://127.0.0.1:9/"])
    def test_window_open_opens_nothing(self, shared_app, url):
        before = windows_of_process(shared_app.proc.pid)
        assert shared_app.eval(f"return window.open({js(url)}) === null") is True
        # A window the page opened would be a new X window of this process.
        assert shared_app.eval("return window.__veltrox.windowLabel()") == "main"
        observe_unchanged(lambda: windows_of_process(shared_app.proc.pid), before, message="the windows of the app")
        assert find_windows_by_label("main", shared_app.proc.pid) == [shared_app.main_window]
