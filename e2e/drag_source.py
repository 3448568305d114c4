"""Drags files from another GTK program onto the window, the way a file manager
would: a small window offers the given paths as text/uri-list, and XTest moves
the pointer with the button held from it to the target point.

    drag_source.py X Y drop|leave PATH...

"drop" releases the button over (X, Y); "leave" passes over (X, Y) and comes
back to release over the source itself, so the target only sees enter, motion
and leave. Prints "drag-end" when GTK finished the drag.
"""

import ctypes
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

SOURCE = (1450, 900)  # bottom right of the 1600 × 1000 screen, beside the window


def main():
    target = (int(sys.argv[1]), int(sys.argv[2]))
    mode = sys.argv[3]
    paths = sys.argv[4:]

    xlib = ctypes.CDLL("libX11.so.6")
    xtest = ctypes.CDLL("libXtst.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    display = ctypes.c_void_p(xlib.XOpenDisplay(None))

    def move(x, y):
        xtest.XTestFakeMotionEvent(display, -1, x, y, 0)
        xlib.XFlush(display)

    def press(down):
        xtest.XTestFakeButtonEvent(display, 1, down, 0)
        xlib.XFlush(display)

    window = Gtk.Window()
    window.move(*SOURCE)
    window.set_default_size(100, 80)
    area = Gtk.EventBox()
    area.add(Gtk.Label(label="drag me"))
    window.add(area)
    area.drag_source_set(
        Gdk.ModifierType.BUTTON1_MASK,
        [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
        Gdk.DragAction.COPY,
    )
    area.connect(
        "drag-data-get",
        lambda _w, _c, data, _i, _t: data.set_uris([GLib.filename_to_uri(p, None) for p in paths]),
    )
    ended = []

    def on_end(*_):
        ended.append(True)
        GLib.timeout_add(300, Gtk.main_quit)

    area.connect("drag-end", on_end)
    window.show_all()

    start = (SOURCE[0] + 40, SOURCE[1] + 30)

    def path(a, b, count=20):
        return [
            (a[0] + (b[0] - a[0]) * i // count, a[1] + (b[1] - a[1]) * i // count)
            for i in range(1, count + 1)
        ]

    steps = [lambda: move(*start), lambda: press(True)]
    steps += [lambda p=p: move(*p) for p in path(start, target)]
    steps.append(lambda: move(target[0] + 2, target[1] + 2))
    if mode == "leave":
        steps += [lambda p=p: move(*p) for p in path(target, start)]
    steps.append(lambda: press(False))

    # One step every 50 ms, so both programs see each motion.
    def step():
        if steps:
            steps.pop(0)()
            return True
        return False

    GLib.timeout_add(1000, lambda: (GLib.timeout_add(50, step), False)[1])
    GLib.timeout_add(20000, Gtk.main_quit)  # never hang a test run
    Gtk.main()
    print("drag-end" if ended else "no drag-end")


if __name__ == "__main__":
    main()
