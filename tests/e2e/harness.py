"""Starting the real app on the current X display and talking to it.

Shared by the end-to-end tests and the benchmarks; stdlib only.
"""

from __future__ import annotations

import json
import os
import re
import signal
import socket
import subprocess
import time
from dataclasses import dataclass, field
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
BUILD_DIR = Path(os.environ.get("VELTROX_BUILD_DIR", REPO / "build"))
E2E_BINARY = BUILD_DIR / "veltrox_e2e"
SHIPPED_BINARY = BUILD_DIR / "veltrox"

MAX_REQUEST = 64 * 1024
PERMISSION_LINE = "screen recording permission: true"


class AppError(Exception):
    """The instance answered `error`."""


def wait_until(condition, timeout=20.0, interval=0.05, message="condition"):
    """Polls condition until it returns something truthy; returns that value."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except (OSError, AppError, ValueError) as error:
            last_error = error
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error!r})" if last_error else ""
            raise AssertionError(f"timed out after {timeout}s waiting for {message}{detail}")
        time.sleep(interval)


def observe_unchanged(probe, expected, duration=0.5, interval=0.05, message="the state"):
    """Fails as soon as probe() is not expected within duration seconds: the check that something does NOT happen.

    The probe runs at the start and once more after the bound, so a late change is seen too.
    """
    deadline = time.monotonic() + duration
    while True:
        value = probe()
        assert value == expected, f"{message} changed within {duration}s: expected {expected!r}, got {value!r}"
        if time.monotonic() >= deadline:
            return
        time.sleep(interval)


# --- environment -----------------------------------------------------------

def make_env(root: Path, runtime_mode: int = 0o700) -> dict:
    """A private runtime, config and home folder under root, so runs never meet."""
    runtime, config, home = root / "run", root / "config", root / "home"
    for path in (runtime, config, home):
        path.mkdir(parents=True, exist_ok=True)
    runtime.chmod(runtime_mode)
    env = dict(os.environ)
    env.update(XDG_RUNTIME_DIR=str(runtime), XDG_CONFIG_HOME=str(config), HOME=str(home),
               LC_ALL="C.UTF-8", VELTROX_DEVTOOLS="0")
    # Keep the cache and data folders of the web engine inside the private home too.
    env.pop("XDG_CACHE_HOME", None)
    env.pop("XDG_DATA_HOME", None)
    return env


def write_settings(env: dict, values: dict):
    """The settings file the app reads at start, in env's config folder."""
    folder = Path(env["XDG_CONFIG_HOME"]) / "dev.qorin.veltrox"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "settings.json").write_text(json.dumps(values))


def socket_path(env: dict) -> Path:
    return Path(env["XDG_RUNTIME_DIR"]) / "veltrox.sock"


# --- the instance socket ---------------------------------------------------

def ask_raw(env: dict, request: bytes, timeout: float = 120.0) -> bytes:
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(timeout)
        s.connect(str(socket_path(env)))
        s.sendall(request)
        s.shutdown(socket.SHUT_WR)
        chunks = []
        while chunk := s.recv(1 << 16):
            chunks.append(chunk)
    return b"".join(chunks)


def ask(env: dict, request: str, timeout: float = 120.0) -> tuple[bool, str]:
    """Sends one request line; returns (ok, text)."""
    reply = ask_raw(env, request.encode() + b"\n", timeout).decode()
    if reply.startswith("ok\n"):
        return True, reply[3:]
    if reply.startswith("error\n"):
        return False, reply[6:]
    raise AppError(f"malformed answer: {reply!r}")


def page_eval(env: dict, label: str, body: str, timeout: float = 120.0):
    """Runs an async function body in the page of window `label`; returns its value.

    The value travels as JSON text made in the page, so structures come back exactly.
    """
    body = " ".join(line.strip() for line in body.strip().splitlines())
    request = f"eval {label} return JSON.stringify(await (async () => {{ {body} }})()) ?? null;"
    if len(request.encode()) + 1 > MAX_REQUEST:
        raise ValueError(f"eval request is {len(request.encode())} bytes; the limit is {MAX_REQUEST}")
    ok, text = ask(env, request, timeout)
    if not ok:
        raise AppError(text)
    inner = json.loads(text)
    return None if inner is None else json.loads(inner)


def js(value) -> str:
    """A JavaScript literal for a JSON value, ASCII-only so it stays on one line."""
    return json.dumps(value, ensure_ascii=True)


def page_script(entry: Path, out_dir: Path) -> str:
    """A TypeScript entry bundled by esbuild into one line of script, to run in a page with page_eval."""
    out = out_dir / f"{entry.stem}.js"
    built = subprocess.run(["npx", "esbuild", str(entry), "--bundle", "--format=iife", "--target=es2022", "--minify",
                            # Strings keep their line breaks as escapes: the script travels as one line.
                            "--supported:template-literal=false", f"--outfile={out}",
                            # The pages' build switch, as the shipped build has it.
                            "--define:VELTROX_RECOGNIZE=false"],
                           cwd=REPO, capture_output=True, text=True)
    if built.returncode != 0:
        raise RuntimeError(f"esbuild could not bundle {entry}:\n{built.stderr}")
    return " ".join(out.read_text().splitlines())


def page_invoke(env: dict, name: str, args=None, label: str = "main") -> dict:
    """Calls a command from the page: {"ok": value} or {"error": rejection text}."""
    return page_eval(env, label, f"""
        try {{ return {{ ok: await window.__veltrox.invoke({js(name)}, {js(args) if args is not None else 'undefined'}) }}; }}
        catch (e) {{ return {{ error: typeof e === "string" ? e : "not a string: " + String(e) }}; }}
    """)


# --- X windows -------------------------------------------------------------

def _x(*args: str) -> str:
    return subprocess.run(args, capture_output=True, text=True, env={**os.environ, "LC_ALL": "C.UTF-8"},
                          timeout=30).stdout


def all_windows() -> list[int]:
    return [int(m, 16) for m in re.findall(r"^\s*(0x[0-9a-f]+)\s", _x("xwininfo", "-root", "-tree"), re.M)]


def window_props(window: int, *names: str) -> dict:
    """Selected X properties of a window as text values (quotes removed)."""
    out = _x("xprop", "-id", hex(window), *names)
    props = {}
    for line in out.splitlines():
        m = re.match(r"^(\w+)\(([\w]+)\)\s*=\s*(.*)$", line)
        if m:
            name, kind, value = m.groups()
            props[name] = (kind, value[1:-1] if value.startswith('"') and value.endswith('"') else value)
    return props


def find_windows_by_label(label: str, pid: int | None = None) -> list[int]:
    """X windows whose _VELTROX_LABEL is label (mapped or not); of process pid if given."""
    found = []
    for window in all_windows():
        props = window_props(window, "_VELTROX_LABEL", "_NET_WM_PID")
        if props.get("_VELTROX_LABEL", (None, None))[1] != label:
            continue
        if pid is not None and props.get("_NET_WM_PID", (None, ""))[1] != str(pid):
            continue
        found.append(window)
    return found


def windows_of_process(pid: int) -> set[int]:
    return {w for w in all_windows() if window_props(w, "_NET_WM_PID").get("_NET_WM_PID", (None, ""))[1] == str(pid)}


def _xwininfo(window: int) -> dict:
    """The "key: value" lines xwininfo prints for a window; empty when there is no such window."""
    fields = {}
    for line in _x("xwininfo", "-id", hex(window)).splitlines():
        key, _, value = line.strip().partition(":")
        fields[key] = value.strip()
    return fields


def window_info(window: int) -> dict:
    """Map state, width and height of a window; empty when there is no such window."""
    fields = _xwininfo(window)
    if "Map State" not in fields:
        return {}
    return {"map_state": fields["Map State"], "width": int(fields["Width"]), "height": int(fields["Height"])}


def window_rect(window: int) -> tuple[int, int, int, int]:
    """(x, y, w, h) of a window in root coordinates."""
    fields = _xwininfo(window)
    if "Width" not in fields:
        raise LookupError(f"no window {hex(window)}")
    return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]), int(fields["Width"]),
            int(fields["Height"]))


def client_list() -> list[int]:
    """Windows the window manager manages (mapped ones)."""
    return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", _x("xprop", "-root", "_NET_CLIENT_LIST"))]


def active_window() -> int | None:
    m = re.search(r"0x[0-9a-f]+", _x("xprop", "-root", "_NET_ACTIVE_WINDOW"))
    return int(m.group(0), 16) if m else None


# --- the app process -------------------------------------------------------

@dataclass
class RunningApp:
    env: dict
    proc: subprocess.Popen
    stderr_path: Path
    main_window: int | None = None
    extra: dict = field(default_factory=dict)

    def stderr(self) -> str:
        return self.stderr_path.read_text(errors="replace")

    def stderr_lines(self) -> list[str]:
        """The diagnostic lines the app has written so far."""
        return self.stderr().splitlines()

    def wait_for_line(self, prefix: str, timeout: float = 20.0) -> str:
        """Waits for a diagnostic line starting with prefix; returns the first such line."""
        def found():
            if self.proc.poll() is not None:
                raise AssertionError(f"app exited with {self.proc.returncode} before writing {prefix!r}:\n"
                                     f"{self.stderr()}")
            return next((line for line in self.stderr_lines() if line.startswith(prefix)), None)
        return wait_until(found, timeout, message=f"a line starting {prefix!r} on stderr")

    def ask(self, request: str, timeout: float = 120.0) -> tuple[bool, str]:
        return ask(self.env, request, timeout)

    def eval(self, body: str, label: str = "main", timeout: float = 120.0):
        return page_eval(self.env, label, body, timeout)

    def invoke(self, name: str, args=None, label: str = "main") -> dict:
        return page_invoke(self.env, name, args, label)

    def wait_exit(self, timeout: float = 30.0) -> int | None:
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait(30)


def page_ready(env: dict, label: str = "main") -> bool:
    return page_eval(env, label, """
        return document.readyState === "complete" && typeof window.__veltrox === "object"
            && location.href.startsWith("veltrox://app/index.html");
    """, timeout=30) is True


def start_app(env: dict, stderr_path: Path, binary: Path = E2E_BINARY, wait_page: bool = True,
              timeout: float = 60.0, x11_window: bool = True) -> RunningApp:
    """Starts the app and waits until its socket answers and main's page is loaded.

    With x11_window, also until main's X window is found (there is none on Wayland)."""
    stderr_file = open(stderr_path, "wb")
    # Its own process group, so a stuck app is killed with its helpers.
    proc = subprocess.Popen([str(binary)], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=stderr_file, start_new_session=True)
    stderr_file.close()
    app = RunningApp(env, proc, stderr_path)

    def up():
        if proc.poll() is not None:
            raise AssertionError(f"app exited with {proc.returncode} while starting:\n{app.stderr()}")
        if not socket_path(env).exists():
            return False
        # Any answer, even an error for an unknown request, shows the socket is served.
        return page_ready(env) if wait_page else ask(env, "ping") is not None

    try:
        wait_until(up, timeout, interval=0.1, message="the app to answer on its socket")
        if not x11_window:
            return app
        windows = wait_until(lambda: find_windows_by_label("main", proc.pid), timeout, interval=0.1,
                             message="the labelled main window")
        app.main_window = windows[0]
    except BaseException:
        app.kill()
        raise
    return app


def stop_app(app: RunningApp, timeout: float = 30.0) -> int | None:
    """Asks the app to quit; kills it if it will not. Returns the exit code, None if it had to be killed."""
    if app.proc.poll() is not None:
        return app.proc.returncode
    try:
        ask(app.env, "quit", timeout=10)
    except OSError:
        pass
    code = app.wait_exit(timeout)
    if code is None:
        app.kill()
    return code


def run_client(env: dict, *args: str, binary: Path = SHIPPED_BINARY, timeout: float = 60.0):
    """Runs the command-line client; returns CompletedProcess with text output."""
    return subprocess.run([str(binary), *args], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=timeout)
