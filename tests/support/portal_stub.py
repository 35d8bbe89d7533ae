#!/usr/bin/python3
"""A stand-in for the desktop portal's GlobalShortcuts (org.freedesktop.portal.GlobalShortcuts
on org.freedesktop.portal.Desktop), for tests on a private session bus. It answers as a desktop
whose user confirms every shortcut:

- CreateSession(options) returns the request path the portal documents for the caller and the
  options' handle_token, then emits Response(0, {session_handle}) on it;
- BindShortcuts(session, shortcuts, parent_window, options) answers the same way with the
  shortcuts it bound;
- Session.Close on the session's path ends the session.

It prints "ready" once it owns the name, then one JSON line per call it gets
({"call": "CreateSession", ...}). A line "activate ID" on its standard input emits
Activated(session, ID, timestamp, {}) for the last session; it ends when its input closes.

    python3 portal_stub.py      (DBUS_SESSION_BUS_ADDRESS names the bus)
"""

import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

SERVICE = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.portal.GlobalShortcuts"


def report(**fields):
    print(json.dumps(fields, ensure_ascii=False), flush=True)


def plain(value):
    """A dbus-python value as plain JSON-able Python."""
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (int, float)):
        return value
    return str(value)


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, response, results):
        pass


class Session(dbus.service.Object):
    def __init__(self, bus, path, portal):
        super().__init__(bus, path)
        self.portal = portal

    @dbus.service.method("org.freedesktop.portal.Session", in_signature="", out_signature="")
    def Close(self):
        report(call="Close", session=str(self._object_path))
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus
        self.session = None

    def _request_path(self, sender, options):
        token = str(options.get("handle_token", "t"))
        return f"{PATH}/request/{sender[1:].replace('.', '_')}/{token}"

    def _answer(self, path, results):
        request = Request(self.bus, path)

        def emit():
            request.Response(dbus.UInt32(0), results)
            request.remove_from_connection()
            return False

        GLib.idle_add(emit)
        return dbus.ObjectPath(path)

    @dbus.service.method(INTERFACE, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        report(call="CreateSession", options=plain(options))
        token = str(options.get("session_handle_token", "s"))
        self.session = f"{PATH}/session/{sender[1:].replace('.', '_')}/{token}"
        Session(self.bus, self.session, self)
        return self._answer(self._request_path(sender, options),
                            dbus.Dictionary({"session_handle": dbus.ObjectPath(self.session)},
                                            signature="sv"))

    @dbus.service.method(INTERFACE, in_signature="oa(sa{sv})sa{sv}", out_signature="o",
                         sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent_window, options, sender=None):
        report(call="BindShortcuts", session=str(session), parent_window=str(parent_window),
               shortcuts=plain(shortcuts))
        return self._answer(self._request_path(sender, options),
                            dbus.Dictionary({"shortcuts": shortcuts}, signature="sv"))

    @dbus.service.signal(INTERFACE, signature="osta{sv}")
    def Activated(self, session, shortcut_id, timestamp, options):
        pass


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus)
    name = dbus.service.BusName(SERVICE, bus, do_not_queue=True)  # noqa: F841 -- held while alive
    loop = GLib.MainLoop()

    def on_input(source, _condition):
        line = source.readline()
        if not line:
            loop.quit()
            return False
        words = line.split()
        if len(words) == 2 and words[0] == "activate" and portal.session:
            portal.Activated(dbus.ObjectPath(portal.session), words[1], dbus.UInt64(0),
                             dbus.Dictionary({}, signature="sv"))
            report(call="Activated", id=words[1])
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    report(call="ready")
    loop.run()


if __name__ == "__main__":
    main()
