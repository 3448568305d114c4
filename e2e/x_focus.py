"""Takes the keyboard focus away from whatever window has it and gives it back.

    x_focus.py [SECONDS]

Another client's window is mapped and focused for SECONDS (default 0.5), then
the focus returns to the window that had it, as when a user switches to another
application and back.
"""

import ctypes
import sys
import time

xlib = ctypes.CDLL("libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XDefaultRootWindow.restype = ctypes.c_ulong
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XCreateSimpleWindow.restype = ctypes.c_ulong
xlib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
xlib.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xlib.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
xlib.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int)]
xlib.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

REVERT_TO_POINTER_ROOT = 1
CURRENT_TIME = 0

display = ctypes.c_void_p(xlib.XOpenDisplay(None))
if not display:
    raise SystemExit("cannot open the display")
focused = ctypes.c_ulong()
revert = ctypes.c_int()
xlib.XGetInputFocus(display, ctypes.byref(focused), ctypes.byref(revert))

other = xlib.XCreateSimpleWindow(display, xlib.XDefaultRootWindow(display), 0, 0, 40, 40, 0, 0, 0)
xlib.XMapRaised(display, other)
xlib.XSync(display, 0)
time.sleep(0.2)
xlib.XSetInputFocus(display, other, REVERT_TO_POINTER_ROOT, CURRENT_TIME)
xlib.XSync(display, 0)
time.sleep(float(sys.argv[1]) if len(sys.argv) > 1 else 0.5)
xlib.XSetInputFocus(display, focused.value, REVERT_TO_POINTER_ROOT, CURRENT_TIME)
xlib.XDestroyWindow(display, other)
xlib.XSync(display, 0)
