"""Types keys into whatever window has the keyboard focus, through XTest.

    x_keys.py KEY...

Each KEY is a key name ("Escape", "Return"), a chord ("ctrl+l"), or "text:" and
literal text typed character by character.
"""

import ctypes
import sys
import time

xlib = ctypes.CDLL("libX11.so.6")
xtest = ctypes.CDLL("libXtst.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XStringToKeysym.restype = ctypes.c_ulong
xlib.XStringToKeysym.argtypes = [ctypes.c_char_p]
xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
display = ctypes.c_void_p(xlib.XOpenDisplay(None))

NAMES = {"/": "slash", ".": "period", "-": "minus", "_": "underscore", " ": "space", "~": "asciitilde"}
SHIFTED = set("_~ABCDEFGHIJKLMNOPQRSTUVWXYZ")


def keycode(name):
    code = xlib.XKeysymToKeycode(display, xlib.XStringToKeysym(name.encode()))
    if not code:
        raise SystemExit(f"no key for {name!r}")
    return code


def tap(names):
    codes = [keycode(n) for n in names]
    for code in codes:
        xtest.XTestFakeKeyEvent(display, code, True, 0)
    for code in reversed(codes):
        xtest.XTestFakeKeyEvent(display, code, False, 0)
    xlib.XFlush(display)
    time.sleep(0.03)


ALIASES = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L"}

for key in sys.argv[1:]:
    if key.startswith("text:"):
        for char in key[5:]:
            chord = [NAMES.get(char, char)]
            if char in SHIFTED:
                chord.insert(0, "Shift_L")
            tap(chord)
    else:
        tap([ALIASES.get(part, part) for part in key.split("+")])
xlib.XCloseDisplay(display)
