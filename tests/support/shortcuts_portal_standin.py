#!/usr/bin/env python3
"""A stand-in for a desktop's GlobalShortcuts portal, on the bus given by address.

It binds every shortcut to the trigger the app prefers, written as "desktop: <trigger>", records what
it was asked, and emits presses when told to through its control object. No desktop back end runs on
these machines; this lets a test see the real D-Bus exchange.
Usage: shortcuts_portal_standin.py BUS_ADDRESS
"""
import json
import sys

from gi.repository import Gio, GLib

PORTAL = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
CONTROL_PATH = "/dev/qorin/veltrox/StandIn"

XML = """
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <property name="version" type="u" access="read"/>
    <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="BindShortcuts">
      <arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <signal name="Activated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
    <signal name="Deactivated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
    <signal name="ShortcutsChanged"><arg type="o"/><arg type="a(sa{sv})"/></signal>
  </interface>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
  </interface>
  <interface name="dev.qorin.veltrox.StandIn">
    <method name="Record"><arg type="s" direction="out"/></method>
    <method name="Press"><arg type="s" direction="in"/><arg type="b" direction="in"/></method>
    <method name="Rebind"><arg type="s" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>
"""
NODE = Gio.DBusNodeInfo.new_for_xml(XML)
record = {"sessions": [], "binds": [], "closed": []}
live = {}  # session path -> {id: trigger}


def request_path(sender, token):
    return f"{PATH}/request/{sender[1:].replace('.', '_')}/{token}"


def respond(bus, path, results):
    bus.emit_signal(None, path, "org.freedesktop.portal.Request", "Response", GLib.Variant("(ua{sv})", (0, results)))


def shortcuts_list(bound):
    return [(i, {"trigger_description": GLib.Variant("s", t)}) for i, t in bound.items()]


def on_call(bus, sender, path, interface, method, params, invocation):
    args = params.unpack()
    if method == "CreateSession":
        token = args[0]["handle_token"]
        session = f"{PATH}/session/{sender[1:].replace('.', '_')}/{args[0]['session_handle_token']}"
        record["sessions"].append(session)
        live[session] = {}
        bus.register_object(session, NODE.lookup_interface("org.freedesktop.portal.Session"), on_call, None, None)
        request = request_path(sender, token)
        invocation.return_value(GLib.Variant("(o)", (request,)))
        respond(bus, request, {"session_handle": GLib.Variant("s", session)})
    elif method == "BindShortcuts":
        session, shortcuts, _parent, options = args
        record["binds"].append({"session": session, "shortcuts": shortcuts})
        bound = {i: "desktop: " + info["preferred_trigger"] for i, info in shortcuts if "preferred_trigger" in info}
        live[session] = bound
        request = request_path(sender, options["handle_token"])
        invocation.return_value(GLib.Variant("(o)", (request,)))
        respond(bus, request, {"shortcuts": GLib.Variant("a(sa{sv})", shortcuts_list(bound))})
    elif method == "Close":
        record["closed"].append(path)
        live.pop(path, None)
        invocation.return_value(None)
    elif method == "Record":
        invocation.return_value(GLib.Variant("(s)", (json.dumps(record),)))
    elif method == "Press":
        shortcut, down = args
        # Closed sessions too: an app must ignore what is no longer its own.
        for session in record["sessions"]:
            bus.emit_signal(None, PATH, "org.freedesktop.portal.GlobalShortcuts",
                            "Activated" if down else "Deactivated", GLib.Variant("(osta{sv})", (session, shortcut, 0, {})))
        invocation.return_value(None)
    elif method == "Rebind":
        shortcut, trigger = args
        for session, bound in live.items():
            bound[shortcut] = trigger
            bus.emit_signal(None, PATH, "org.freedesktop.portal.GlobalShortcuts", "ShortcutsChanged",
                            GLib.Variant("(oa(sa{sv}))", (session, shortcuts_list(bound))))
        invocation.return_value(None)


def on_property(bus, sender, path, interface, name):
    return GLib.Variant("u", 1)


def main():
    bus = Gio.DBusConnection.new_for_address_sync(
        sys.argv[1], Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    bus.register_object(PATH, NODE.lookup_interface("org.freedesktop.portal.GlobalShortcuts"), on_call, on_property, None)
    bus.register_object(CONTROL_PATH, NODE.lookup_interface("dev.qorin.veltrox.StandIn"), on_call, None, None)
    loop = GLib.MainLoop()
    owned = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                          GLib.Variant("(su)", (PORTAL, 4)), None, 0, -1, None)
    if owned.unpack()[0] != 1:
        sys.exit("the portal's name is taken")
    bus.connect("closed", lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
