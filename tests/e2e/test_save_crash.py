"""A quick save killed at any moment: each final name holds nothing or the complete image."""

from __future__ import annotations

import hashlib
import json
import os
import re
import signal
import struct
import threading
import time
import zlib
from pathlib import Path

from harness import make_env, start_app, wait_until

ROUNDS = 6
FINAL_NAME = re.compile(r"^shot(-\d+)?\.png$")
TEMPORARY_NAME = re.compile(r"^\.shot\.png\.[0-9a-f]{12}\.tmp$")

# A 4K image of noise, so its PNG is tens of megabytes and each save takes a while; kept in the page.
MAKE_PNG_JS = """
    const w = 3840, h = 2160;
    const px = new Uint8ClampedArray(w * h * 4);
    let s = 0x9e3779b9;
    for (let i = 0; i < px.length; i += 4) {
        s ^= s << 13; s ^= s >>> 17; s ^= s << 5;
        px[i] = s & 255; px[i + 1] = (s >>> 8) & 255; px[i + 2] = (s >>> 16) & 255; px[i + 3] = 255;
    }
    const canvas = document.createElement("canvas");
    canvas.width = w; canvas.height = h;
    canvas.getContext("2d").putImageData(new ImageData(px, w, h), 0, 0);
    const blob = await new Promise((done) => canvas.toBlob(done, "image/png"));
    window.__bigPng = await blob.arrayBuffer();
    const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", window.__bigPng));
    return { size: window.__bigPng.byteLength, sha: Array.from(digest, b => b.toString(16).padStart(2, "0")).join("") };
"""

QUICK_SAVE_FOREVER_JS = """
    for (;;) await window.__veltrox.invokeBinary("quick_save_image", window.__bigPng, { "x-region": "0,0" });
"""


def png_decodes(data: bytes) -> bool:
    """Every chunk whole with a right CRC, IEND last, and the image data inflating to every row."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return False
    pos, idat, header = 8, [], None
    while pos + 12 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if len(body) != length or data[pos + 8 + length:pos + 12 + length] != struct.pack(
                ">I", zlib.crc32(kind + body)):
            return False
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    else:
        return False
    if pos != len(data) or header is None:
        return False
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        return False
    inflater = zlib.decompressobj()
    try:
        pixels = inflater.decompress(b"".join(idat))
    except zlib.error:
        return False
    return inflater.eof and len(pixels) == height * (1 + width * channels)


def _write_in_progress(folder: Path, full_size: int) -> bool:
    """Some file in the folder is on its way: shorter than a whole image."""
    for entry in os.scandir(folder):
        try:
            if entry.stat().st_size < full_size:
                return True
        except FileNotFoundError:
            pass  # renamed away under us
    return False


def _save_forever(app):
    try:
        app.eval(QUICK_SAVE_FOREVER_JS, label="overlay-0", timeout=600)
    except Exception:
        pass  # the process was killed under it


def test_killing_the_app_mid_quick_save_never_leaves_a_partial_image(tmp_path):
    env = make_env(tmp_path)
    folder = tmp_path / "shots"
    folder.mkdir()
    settings = Path(env["XDG_CONFIG_HOME"]) / "dev.qorin.veltrox" / "settings.json"
    settings.parent.mkdir(parents=True)
    settings.write_text(json.dumps({"quick_save_dir": str(folder), "file_name_pattern": "shot"}))

    killed_mid_write = 0
    sent = set()  # the digest of the image each round's page made
    deadline = time.monotonic() + 240
    for round_ in range(ROUNDS):
        assert time.monotonic() < deadline, f"only {round_} rounds in the time"
        app = start_app(env, tmp_path / f"app{round_}.stderr")
        made = app.eval(MAKE_PNG_JS, label="overlay-0")
        sent.add(made["sha"])
        finals_before = sum(1 for name in os.listdir(folder) if FINAL_NAME.match(name))
        threading.Thread(target=lambda: _save_forever(app), daemon=True).start()
        # A few saves complete first, a different number each round, then the kill lands inside the next.
        wait_until(lambda: sum(1 for name in os.listdir(folder) if FINAL_NAME.match(name))
                   >= finals_before + round_ % 3 and _write_in_progress(folder, made["size"]),
                   timeout=60, interval=0.002, message="a quick save in progress")
        os.killpg(app.proc.pid, signal.SIGKILL)
        app.proc.wait(30)
        killed_mid_write += _write_in_progress(folder, made["size"])

        for name in sorted(os.listdir(folder)):
            if TEMPORARY_NAME.match(name):
                continue  # a killed process cannot clean up; such names are never shown as images
            assert FINAL_NAME.match(name), f"round {round_}: unexpected file {name}"
            data = (folder / name).read_bytes()
            assert png_decodes(data), f"round {round_}: {name} is not a complete PNG ({len(data)} bytes)"
            assert hashlib.sha256(data).hexdigest() in sent, f"round {round_}: {name} differs from the image sent"

    assert killed_mid_write >= ROUNDS // 2, f"only {killed_mid_write} kills landed while a file was being written"
    assert sum(1 for name in os.listdir(folder) if FINAL_NAME.match(name)) >= ROUNDS
