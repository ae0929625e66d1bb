# SPDX-License-Identifier: MIT
"""A stand-in for the desktop's settings portal on a session bus: it answers
org.freedesktop.appearance color-scheme and announces a change for each number read from
standard input, as the portal does when the user switches the desktop's style.

Usage: fake_settings_portal.py BUS_ADDRESS READY_FILE INITIAL_VALUE [--version-1] [--silent]
(--version-1: only Read, as portals before ReadOne; --silent: a call is held unanswered, the file
READY_FILE.asked appears, and the line "answer" on standard input answers the held calls).
READY_FILE appears once the name is owned."""

import sys
import threading
from pathlib import Path

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.portal.Settings"
NAMESPACE, KEY = "org.freedesktop.appearance", "color-scheme"


def introspection(version_1: bool) -> str:
    read_one = "" if version_1 else (
        "<method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='v' direction='out'/></method>")
    return (f"<node><interface name='{INTERFACE}'>{read_one}"
            "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='v' direction='out'/></method>"
            "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
            "</interface></node>")


def main() -> None:
    address, ready_file, initial = sys.argv[1], Path(sys.argv[2]), int(sys.argv[3])
    version_1 = "--version-1" in sys.argv[4:]
    silent = "--silent" in sys.argv[4:]
    state = {"value": initial}
    held = []
    loop = GLib.MainLoop()
    connection = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
        Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    info = Gio.DBusNodeInfo.new_for_xml(introspection(version_1)).interfaces[0]

    def on_call(conn, sender, path, interface, method, parameters, invocation):
        if silent:
            held.append((method, parameters, invocation))
            ready_file.with_name(ready_file.name + ".asked").write_text(method + "\n")
            return
        answer(method, parameters, invocation)

    def answer(method, parameters, invocation):
        name_space, key = parameters.unpack()
        if (name_space, key) != (NAMESPACE, KEY):
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such key")
            return
        value = GLib.Variant("u", state["value"])
        if method == "Read":  # the old form wraps the value once more
            value = GLib.Variant("v", value)
        invocation.return_value(GLib.Variant.new_tuple(GLib.Variant("v", value)))

    connection.register_object(PATH, info, on_call, None, None)

    def announce(value: int) -> bool:
        state["value"] = value
        connection.emit_signal(None, PATH, INTERFACE, "SettingChanged",
                               GLib.Variant("(ssv)", (NAMESPACE, KEY, GLib.Variant("u", value))))
        return False

    def answer_held() -> bool:
        while held:
            answer(*held.pop(0))
        return False

    def read_stdin() -> None:
        for line in sys.stdin:
            if line.strip() == "answer":
                GLib.idle_add(answer_held)
            elif line.strip():
                GLib.idle_add(announce, int(line))
        GLib.idle_add(loop.quit)

    def owned(*_):
        ready_file.write_text("ready\n")
        threading.Thread(target=read_stdin, daemon=True).start()

    Gio.bus_own_name_on_connection(connection, NAME, Gio.BusNameOwnerFlags.NONE, owned, None)
    loop.run()


if __name__ == "__main__":
    main()
