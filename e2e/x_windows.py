"""What the X server of $DISPLAY shows, and a real pointer, for the window tests.

    x_windows.py list          top-level windows, bottom to top, and the focus, as JSON
    x_windows.py icon WINDOW   the sizes of the window's _NET_WM_ICON images, as JSON
    x_windows.py move X Y      moves the pointer to (X, Y)
    x_windows.py click X Y N   moves the pointer to (X, Y) and clicks button N there
    x_windows.py cover         maps a window over the whole screen, gives it the focus,
                               prints its id and keeps it until standard input closes

Without a window manager the X server's own stacking order and input focus are
what a user sees: the window on top is the one in front.
"""

import ctypes
import json
import sys
import time
from ctypes import POINTER, byref, c_char_p, c_int, c_long, c_uint, c_ulong, c_void_p

xlib = ctypes.CDLL("libX11.so.6")
xtest = ctypes.CDLL("libXtst.so.6")
xlib.XOpenDisplay.restype = c_void_p
xlib.XDefaultRootWindow.restype = c_ulong
xlib.XDefaultRootWindow.argtypes = [c_void_p]
xlib.XInternAtom.restype = c_ulong
xlib.XInternAtom.argtypes = [c_void_p, c_char_p, c_int]
xlib.XCreateSimpleWindow.restype = c_ulong
xlib.XCreateSimpleWindow.argtypes = [c_void_p, c_ulong, c_int, c_int, c_uint, c_uint, c_uint, c_ulong, c_ulong]
xlib.XQueryTree.argtypes = [c_void_p, c_ulong, POINTER(c_ulong), POINTER(c_ulong), POINTER(POINTER(c_ulong)), POINTER(c_uint)]
xlib.XGetWindowProperty.argtypes = [
    c_void_p, c_ulong, c_ulong, c_long, c_long, c_int, c_ulong,
    POINTER(c_ulong), POINTER(c_int), POINTER(c_ulong), POINTER(c_ulong), POINTER(c_void_p),
]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", c_int), ("y", c_int), ("width", c_int), ("height", c_int), ("border_width", c_int),
        ("depth", c_int), ("visual", c_void_p), ("root", c_ulong), ("c_class", c_int),
        ("bit_gravity", c_int), ("win_gravity", c_int), ("backing_store", c_int),
        ("backing_planes", c_ulong), ("backing_pixel", c_ulong), ("save_under", c_int),
        ("colormap", c_ulong), ("map_installed", c_int), ("map_state", c_int),
        ("all_event_masks", c_long), ("your_event_mask", c_long), ("do_not_propagate_mask", c_long),
        ("override_redirect", c_int), ("screen", c_void_p),
    ]


class XClassHint(ctypes.Structure):
    _fields_ = [("res_name", c_char_p), ("res_class", c_char_p)]


xlib.XMapRaised.argtypes = [c_void_p, c_ulong]
xlib.XStoreName.argtypes = [c_void_p, c_ulong, c_char_p]
xlib.XSetInputFocus.argtypes = [c_void_p, c_ulong, c_int, c_ulong]
xlib.XGetAtomName.restype = c_void_p
xlib.XGetAtomName.argtypes = [c_void_p, c_ulong]
xlib.XFree.argtypes = [c_void_p]
xlib.XGetWindowAttributes.argtypes = [c_void_p, c_ulong, POINTER(XWindowAttributes)]
xlib.XGetClassHint.argtypes = [c_void_p, c_ulong, POINTER(XClassHint)]
xlib.XGetInputFocus.argtypes = [c_void_p, POINTER(c_ulong), POINTER(c_int)]

IS_VIEWABLE = 2
display = c_void_p(xlib.XOpenDisplay(None))
if not display:
    raise SystemExit("cannot open the display")
root = xlib.XDefaultRootWindow(display)


def children(window):
    root_return, parent = c_ulong(), c_ulong()
    items, count = POINTER(c_ulong)(), c_uint()
    if not xlib.XQueryTree(display, window, byref(root_return), byref(parent), byref(items), byref(count)):
        return [], 0
    found = [items[i] for i in range(count.value)]
    if items:
        xlib.XFree(ctypes.cast(items, c_void_p))
    return found, parent.value


def top_level_of(window):
    while window and window != root:
        _, parent = children(window)
        if parent == root:
            return window
        window = parent
    return window


def describe(window):
    attributes = XWindowAttributes()
    xlib.XGetWindowAttributes(display, window, byref(attributes))
    hint = XClassHint()
    names = [None, None]
    if xlib.XGetClassHint(display, window, byref(hint)):
        names = [hint.res_name.decode() if hint.res_name else None, hint.res_class.decode() if hint.res_class else None]
    return {
        "id": window,
        "class": names,
        "mapped": attributes.map_state == IS_VIEWABLE,
        "overrideRedirect": bool(attributes.override_redirect),
        "type": [atom_name(atom) for atom in cardinals(window, b"_NET_WM_WINDOW_TYPE")],
        "x": attributes.x,
        "y": attributes.y,
        "width": attributes.width,
        "height": attributes.height,
    }


def list_windows():
    windows = [describe(window) for window in children(root)[0]]
    focus, revert = c_ulong(), c_int()
    xlib.XGetInputFocus(display, byref(focus), byref(revert))
    print(json.dumps({"windows": windows, "focus": top_level_of(focus.value)}))


def cardinals(window, name):
    """The values of a 32-bit property (C longs on the client side)."""
    atom = xlib.XInternAtom(display, name, 0)
    kind, fmt, count, left = c_ulong(), c_int(), c_ulong(), c_ulong()
    data = c_void_p()
    xlib.XGetWindowProperty(display, window, atom, 0, 1 << 24, 0, 0, byref(kind), byref(fmt), byref(count), byref(left), byref(data))
    values = []
    if data and count.value and fmt.value == 32:
        array = ctypes.cast(data, POINTER(c_ulong))
        values = [array[i] for i in range(count.value)]
    if data:
        xlib.XFree(data)
    return values


def atom_name(atom):
    pointer = xlib.XGetAtomName(display, atom)
    if not pointer:
        return None
    name = ctypes.string_at(pointer).decode()
    xlib.XFree(pointer)
    return name


def icon_sizes(window):
    # Width, height, then width × height pixels, for each image.
    values = cardinals(window, b"_NET_WM_ICON")
    sizes = []
    at = 0
    while at + 2 <= len(values):
        width, height = values[at], values[at + 1]
        sizes.append([width, height])
        at += 2 + width * height
    print(json.dumps(sizes))


def move(x, y):
    xtest.XTestFakeMotionEvent(display, -1, x, y, 0)
    xlib.XFlush(display)
    time.sleep(0.1)


def click(x, y, button):
    move(x, y)
    xtest.XTestFakeButtonEvent(display, button, True, 0)
    xlib.XFlush(display)
    time.sleep(0.05)
    xtest.XTestFakeButtonEvent(display, button, False, 0)
    xlib.XFlush(display)
    time.sleep(0.05)


def cover():
    screen_width = xlib.XDisplayWidth(display, 0)
    screen_height = xlib.XDisplayHeight(display, 0)
    window = xlib.XCreateSimpleWindow(display, root, 0, 0, screen_width, screen_height, 0, 0, 0x808080)
    xlib.XStoreName(display, window, b"cover")
    xlib.XMapRaised(display, window)
    xlib.XSync(display, 0)
    # Mapping is asynchronous to the server's focus rules: focus once it is viewable.
    for _ in range(100):
        if describe(window)["mapped"]:
            break
        time.sleep(0.02)
    xlib.XSetInputFocus(display, window, 2, 0)  # RevertToParent, CurrentTime
    xlib.XSync(display, 0)
    print(window, flush=True)
    sys.stdin.read()


command = sys.argv[1]
if command == "list":
    list_windows()
elif command == "icon":
    icon_sizes(int(sys.argv[2]))
elif command == "move":
    move(int(sys.argv[2]), int(sys.argv[3]))
elif command == "click":
    click(int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]))
elif command == "cover":
    cover()
else:
    raise SystemExit(f"unknown command {command!r}")
xlib.XCloseDisplay(display)
