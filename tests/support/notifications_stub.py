#!/usr/bin/python3
"""A stand-in for the desktop's notification service (org.freedesktop.Notifications), for tests on
a private session bus. It reads markup in bodies (capability "body-markup"), so a body must arrive
escaped to show as the plain text it is.

- Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout) returns
  replaces_id when it is not 0, else a new id (1, 2, ...);
- GetCapabilities, GetServerInformation and CloseNotification answer as a service does.

It prints "ready" once it owns the name, then one JSON line per Notify call with its arguments
({"call": "Notify", "app_name": ..., "id": the id it returned}). It ends when its input closes.

    python3 notifications_stub.py      (DBUS_SESSION_BUS_ADDRESS names the bus)
"""

import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

SERVICE = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
INTERFACE = "org.freedesktop.Notifications"


def report(**fields):
    print(json.dumps(fields, ensure_ascii=False), flush=True)


class Notifications(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.last_id = 0

    @dbus.service.method(INTERFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body", "body-markup"]

    @dbus.service.method(INTERFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("stand-in", "volnar-tests", "1.0", "1.2")

    @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints,
               expire_timeout):
        if replaces_id:
            notice_id = int(replaces_id)
        else:
            self.last_id += 1
            notice_id = self.last_id
        report(call="Notify", app_name=str(app_name), replaces_id=int(replaces_id),
               app_icon=str(app_icon), summary=str(summary), body=str(body),
               expire_timeout=int(expire_timeout), id=notice_id)
        return dbus.UInt32(notice_id)

    @dbus.service.method(INTERFACE, in_signature="u", out_signature="")
    def CloseNotification(self, notice_id):
        report(call="CloseNotification", id=int(notice_id))


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    Notifications(bus)
    name = dbus.service.BusName(SERVICE, bus, do_not_queue=True)  # noqa: F841 -- held while alive
    loop = GLib.MainLoop()

    def on_input(source, _condition):
        if not source.readline():
            loop.quit()
            return False
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    report(call="ready")
    loop.run()


if __name__ == "__main__":
    main()
