"""Reading and clicking tray menus over D-Bus, as a panel does, with a watcher stand-in for the panel."""

from __future__ import annotations

import contextlib
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from harness import wait_until  # noqa: E402

WATCHER = ("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher")
MENU_INTERFACE = "com.canonical.dbusmenu"
MENU_PROPERTIES = ["label", "type", "toggle-type", "toggle-state", "shortcut", "enabled", "visible"]


@dataclass
class MenuEntry:
    id: int
    label: str | None
    separator: bool
    check: bool
    ticked: bool
    shortcut: list[str] | None  # ["Control", "Shift", "a"], as the item says it
    enabled: bool


def _bus() -> Gio.DBusConnection:
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def _call(name: str, path: str, interface: str, method: str, args: GLib.Variant | None, reply: str | None):
    result = _bus().call_sync(name, path, interface, method, args,
                              GLib.VariantType.new(reply) if reply else None, Gio.DBusCallFlags.NONE, 10000, None)
    return result.unpack() if result is not None else None


def _property(name: str, path: str, interface: str, prop: str):
    return _call(name, path, "org.freedesktop.DBus.Properties", "Get", GLib.Variant("(ss)", (interface, prop)),
                 "(v)")[0]


@contextlib.contextmanager
def running_watcher():
    """The watcher stand-in on the session bus until the block ends."""
    proc = subprocess.Popen([sys.executable,
                             str(Path(__file__).with_name("sni_watcher.py"))],
                            stdout=subprocess.PIPE, text=True)
    try:
        line = proc.stdout.readline()
        if line.strip() != "ready":
            raise AssertionError(f"the watcher stand-in did not start: {line!r}")
        yield
    finally:
        proc.terminate()
        proc.wait(10)


def registered_items() -> list[str]:
    return list(_property(*WATCHER[:2], WATCHER[2], "RegisteredStatusNotifierItems"))


def pid_of(bus_name: str) -> int:
    return _call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                 "GetConnectionUnixProcessID", GLib.Variant("(s)", (bus_name,)), "(u)")[0]


@dataclass
class TrayMenu:
    bus_name: str
    path: str

    def entries(self) -> list[MenuEntry]:
        _revision, (_root, _props, children) = _call(self.bus_name, self.path, MENU_INTERFACE, "GetLayout",
                                                     GLib.Variant("(iias)", (0, -1, MENU_PROPERTIES)), "(u(ia{sv}av))")
        entries = []
        for child_id, props, _grandchildren in children:
            if not props.get("visible", True):
                continue
            shortcuts = props.get("shortcut")
            entries.append(MenuEntry(child_id, props.get("label"), props.get("type") == "separator",
                                     props.get("toggle-type") == "checkmark", props.get("toggle-state") == 1,
                                     list(shortcuts[0]) if shortcuts else None, props.get("enabled", True)))
        return entries

    def click(self, label: str):
        """Chooses the entry with this label, as a panel does on a click."""
        entry = next((e for e in self.entries() if e.label == label), None)
        if entry is None:
            raise LookupError(f"no menu entry {label!r}")
        _call(self.bus_name, self.path, MENU_INTERFACE, "Event",
              GLib.Variant("(isvu)", (entry.id, "clicked", GLib.Variant("i", 0), 0)), None)


def tray_menu_of(pid: int, timeout: float = 20.0) -> TrayMenu:
    """The menu of the item process pid registered with the watcher."""
    def find():
        for item in registered_items():
            bus_name, _, path = item.partition("/")
            if pid_of(bus_name) == pid:
                return TrayMenu(bus_name, _property(bus_name, "/" + path, "org.kde.StatusNotifierItem", "Menu"))
        return None
    return wait_until(find, timeout, interval=0.1, message=f"a tray item of process {pid}")
