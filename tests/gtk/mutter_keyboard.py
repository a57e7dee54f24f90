"""A keyboard for the end-to-end tests on GNOME's compositor (mutter).

A headless mutter has no input device, and it offers no virtual-keyboard
protocol to Wayland clients; its remote-desktop D-Bus service does. This
holds one remote-desktop session open on the session bus (the session ends
when its client goes) and presses the keys named in the lines read from
KEYS (a pipe, say), one line at a time: X keysyms in hexadecimal ("ff0d" is
Return), separated by blanks. It prints "ready" once the session runs and
"sent" after each line.

Usage: python3 mutter_keyboard.py KEYS
"""

import sys

from gi.repository import Gio, GLib

SERVICE = "org.gnome.Mutter.RemoteDesktop"
SESSION = "org.gnome.Mutter.RemoteDesktop.Session"


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def call(path, interface, method, args=None, reply=None):
        return bus.call_sync(SERVICE, path, interface, method, args, reply,
                             Gio.DBusCallFlags.NONE, -1, None)

    session = call("/org/gnome/Mutter/RemoteDesktop", SERVICE, "CreateSession",
                   None, GLib.VariantType("(o)")).unpack()[0]
    call(session, SESSION, "Start")
    print("ready", flush=True)
    with open(sys.argv[1], encoding="ascii") as lines:
        for line in lines:
            for keysym in line.split():
                for pressed in (True, False):
                    call(session, SESSION, "NotifyKeyboardKeysym",
                         GLib.Variant("(ub)", (int(keysym, 16), pressed)))
            print("sent", flush=True)


if __name__ == "__main__":
    main()
