#!/usr/bin/python3
"""Pastes as a GTK 3 program does: a window of its own takes the keyboard
focus (on Wayland only a focused client is told the clipboard's contents),
then gtk_clipboard_request_text reads the text, which goes to standard
output as UTF-8. Ends with 1 when GTK gives no text (none offered, or bytes
that are not UTF-8)."""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

status = 1
asked = False


def received(_clipboard, text, _data=None):
    global status
    if text is not None:
        sys.stdout.buffer.write(text.encode("utf-8"))
        sys.stdout.flush()
        status = 0
    Gtk.main_quit()


def focused(_window, _event):
    global asked
    if not asked:
        asked = True
        Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).request_text(received, None)
    return False


window = Gtk.Window(title="paste")
window.set_default_size(64, 64)
window.connect("focus-in-event", focused)
window.show_all()
Gtk.main()
sys.exit(status)
