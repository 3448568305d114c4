"""Prints the text on the clipboard of $DISPLAY exactly as it is, or nothing.

The window tests read what the program put there through the real X clipboard,
as another application pasting it would.
"""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

text = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()
sys.stdout.buffer.write((text or "").encode("utf-8"))
