# SPDX-License-Identifier: MIT
"""A minimal X client (libX11 through ctypes) that the harness's self-test drives in place of
the real client: one window with a title, a class, a size, a minimum size and _NET_WM_PID
(left out when TRIVIAL_NO_PID is set);
reports its environment, key presses and clicks to a probe server; exits 0 on WM_DELETE_WINDOW.

Usage: trivial_x_client.py REPORT_URL WIDTH HEIGHT MIN_WIDTH MIN_HEIGHT TITLE
"""

import ctypes
import ctypes.util
import json
import os
import sys
import urllib.request

REPORTED_VARIABLES = ("HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME",
                      "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "VASK_OPS_APP_URL",
                      "DISPLAY", "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS")


class XSizeHints(ctypes.Structure):
    _fields_ = [("flags", ctypes.c_long)] + [(n, ctypes.c_int) for n in (
        "x", "y", "width", "height", "min_width", "min_height", "max_width", "max_height",
        "width_inc", "height_inc", "min_aspect_x", "min_aspect_y", "max_aspect_x",
        "max_aspect_y", "base_width", "base_height", "win_gravity")]


class XClassHint(ctypes.Structure):
    _fields_ = [("res_name", ctypes.c_char_p), ("res_class", ctypes.c_char_p)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class XButtonEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("root", ctypes.c_ulong), ("subwindow", ctypes.c_ulong), ("time", ctypes.c_ulong),
                ("x", ctypes.c_int), ("y", ctypes.c_int), ("x_root", ctypes.c_int),
                ("y_root", ctypes.c_int), ("state", ctypes.c_uint), ("button", ctypes.c_uint),
                ("same_screen", ctypes.c_int)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", XClientMessageEvent),
                ("xbutton", XButtonEvent), ("pad", ctypes.c_long * 24)]


KEY_PRESS, BUTTON_PRESS, CLIENT_MESSAGE = 2, 4, 33
KEY_PRESS_MASK, BUTTON_PRESS_MASK, STRUCTURE_NOTIFY_MASK = 1 << 0, 1 << 2, 1 << 17
P_SIZE, P_MIN_SIZE = 1 << 3, 1 << 4
XA_CARDINAL, PROP_MODE_REPLACE = 6, 0


def report(url: str, name: str, data) -> None:
    body = json.dumps({"name": name, "data": data}).encode()
    urllib.request.urlopen(urllib.request.Request(url, body, method="POST"), timeout=10).read()


def main() -> int:
    url, width, height, min_width, min_height, title = sys.argv[1:7]
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                        ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                    ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_void_p,
                                    ctypes.c_int]
    x11.XSetWMProtocols.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                    ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
    x11.XSetWMNormalHints.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                      ctypes.POINTER(XSizeHints)]
    x11.XSetClassHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XClassHint)]
    x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    x11.XLookupString.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int,
                                  ctypes.c_void_p, ctypes.c_void_p]

    display = x11.XOpenDisplay(None)
    if not display:
        print("cannot open display", file=sys.stderr)
        return 2
    window = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 0, 0,
                                     int(width), int(height), 0, 0, 0xFFFFFF)
    hints = XSizeHints(flags=P_SIZE | P_MIN_SIZE, width=int(width), height=int(height),
                       min_width=int(min_width), min_height=int(min_height))
    x11.XSetWMNormalHints(display, window, ctypes.byref(hints))
    names = XClassHint(b"trivial", b"Trivial")
    x11.XSetClassHint(display, window, ctypes.byref(names))
    encoded = title.encode()
    x11.XChangeProperty(display, window, x11.XInternAtom(display, b"_NET_WM_NAME", 0),
                        x11.XInternAtom(display, b"UTF8_STRING", 0), 8, PROP_MODE_REPLACE,
                        encoded, len(encoded))
    if not os.environ.get("TRIVIAL_NO_PID"):  # as GDK does when it believes it is sandboxed
        pid = ctypes.c_long(os.getpid())
        x11.XChangeProperty(display, window, x11.XInternAtom(display, b"_NET_WM_PID", 0),
                            XA_CARDINAL, 32, PROP_MODE_REPLACE, ctypes.byref(pid), 1)
    delete = ctypes.c_ulong(x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0))
    x11.XSetWMProtocols(display, window, ctypes.byref(delete), 1)
    x11.XSelectInput(display, window, KEY_PRESS_MASK | BUTTON_PRESS_MASK | STRUCTURE_NOTIFY_MASK)
    x11.XMapWindow(display, window)

    environ = {k: os.environb[k.encode()].hex() for k in REPORTED_VARIABLES
               if k.encode() in os.environb}
    report(url, "env", environ)

    event = XEvent()
    while True:
        x11.XNextEvent(display, ctypes.byref(event))
        if event.type == KEY_PRESS:
            text = ctypes.create_string_buffer(8)
            count = x11.XLookupString(ctypes.byref(event), text, 8, None, None)
            report(url, "key", text.raw[:count].decode(errors="replace"))
        elif event.type == BUTTON_PRESS:
            report(url, "button", [event.xbutton.button, event.xbutton.x, event.xbutton.y])
        elif event.type == CLIENT_MESSAGE and event.xclient.data[0] == delete.value:
            return 0


if __name__ == "__main__":
    sys.exit(main())
