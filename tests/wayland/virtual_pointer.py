"""A mouse for the Wayland tests: the compositor's virtual pointer, spoken on the wire with the stdlib alone.

Positions are in the layout's logical pixels; the pointer spans the whole layout (no output bound).
"""

from __future__ import annotations

import os
import socket
import struct
import time

BTN_LEFT = 0x110
DISPLAY, FIRST_ID = 1, 2


def _string(text: str) -> bytes:
    raw = text.encode() + b"\0"
    return struct.pack("<I", len(raw)) + raw + b"\0" * (-len(raw) % 4)


class VirtualPointer:
    def __init__(self, extent: tuple[int, int]):
        path = os.environ["WAYLAND_DISPLAY"]
        if not os.path.isabs(path):
            path = os.path.join(os.environ["XDG_RUNTIME_DIR"], path)
        self.extent = extent
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(10)
        self.sock.connect(path)
        self.next_id = FIRST_ID
        self.buffer = b""
        self.globals: dict[str, tuple[int, int]] = {}
        self.callbacks: set[int] = set()
        registry = self._new_id()
        self._send(DISPLAY, 1, struct.pack("<I", registry))
        self.roundtrip()
        missing = {"wl_seat", "zwlr_virtual_pointer_manager_v1"} - set(self.globals)
        if missing:
            raise RuntimeError(f"the compositor does not offer {sorted(missing)}")
        seat = self._bind(registry, "wl_seat", 1)
        manager = self._bind(registry, "zwlr_virtual_pointer_manager_v1", 1)
        self.pointer = self._new_id()
        self._send(manager, 0, struct.pack("<II", seat, self.pointer))
        self.roundtrip()

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    # --- input ---------------------------------------------------------------

    def move(self, x: int, y: int):
        self._send(self.pointer, 1, struct.pack("<IIIII", self._ms(), x, y, *self.extent))
        self._frame()

    def button(self, pressed: bool, button: int = BTN_LEFT):
        self._send(self.pointer, 2, struct.pack("<III", self._ms(), button, int(pressed)))
        self._frame()

    def drag(self, start: tuple[int, int], end: tuple[int, int], steps: int = 4):
        self.move(*start)
        self.button(True)
        for i in range(1, steps + 1):
            self.move(start[0] + (end[0] - start[0]) * i // steps, start[1] + (end[1] - start[1]) * i // steps)
        self.button(False)

    def wheel(self, notches: int):
        """Notches towards the user (the content moves up) when positive, as a mouse wheel sends them."""
        step = 1 if notches > 0 else -1
        for _ in range(abs(notches)):
            self._send(self.pointer, 5, struct.pack("<I", 0))  # wheel
            self._send(self.pointer, 7, struct.pack("<IIii", self._ms(), 0, step * 15 * 256, step))
            self._send(self.pointer, 4, b"")
        self.roundtrip()

    # --- the wire --------------------------------------------------------------

    def _frame(self):
        self._send(self.pointer, 4, b"")
        self.roundtrip()

    @staticmethod
    def _ms() -> int:
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    def _new_id(self) -> int:
        self.next_id += 1
        return self.next_id - 1

    def _bind(self, registry: int, interface: str, version: int) -> int:
        name, offered = self.globals[interface]
        new = self._new_id()
        self._send(registry, 0, struct.pack("<I", name) + _string(interface) +
                   struct.pack("<II", min(version, offered), new))
        return new

    def _send(self, target: int, opcode: int, body: bytes):
        self.sock.sendall(struct.pack("<II", target, (8 + len(body)) << 16 | opcode) + body)

    def roundtrip(self):
        """Waits until the compositor has handled everything sent so far."""
        callback = self._new_id()
        self.callbacks.add(callback)
        self._send(DISPLAY, 0, struct.pack("<I", callback))
        while callback in self.callbacks:
            self._read_event()

    def _read_event(self):
        while len(self.buffer) < 8 or len(self.buffer) < struct.unpack_from("<I", self.buffer, 4)[0] >> 16:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("the compositor closed the connection")
            self.buffer += chunk
        target, word = struct.unpack_from("<II", self.buffer)
        size, opcode = word >> 16, word & 0xFFFF
        body, self.buffer = self.buffer[8:size], self.buffer[size:]
        if target == DISPLAY and opcode == 0:
            _obj, code, length = struct.unpack_from("<III", body)
            raise RuntimeError(f"protocol error {code}: {body[12:12 + length - 1].decode()}")
        if target == FIRST_ID and opcode == 0:  # the registry's globals
            name, length = struct.unpack_from("<II", body)
            interface = body[8:8 + length - 1].decode()
            version = struct.unpack_from("<I", body, 8 + length + (-length % 4))[0]
            self.globals.setdefault(interface, (name, version))
        elif opcode == 0:
            self.callbacks.discard(target)  # a sync's done; the seat's events need no answer
