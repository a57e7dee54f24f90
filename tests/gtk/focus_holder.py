#!/usr/bin/python3
"""A window of another program that the user is working in: it takes the
keyboard focus and keeps it where the compositor lets it, and says on
standard output each time it gets ("in") or loses ("out") the focus."""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402


def tell(word):
    def handler(_window, _event):
        print(word, flush=True)
        return False

    return handler


window = Gtk.Window(title="focus holder")
window.set_default_size(320, 240)
window.connect("focus-in-event", tell("in"))
window.connect("focus-out-event", tell("out"))
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
sys.exit(0)
