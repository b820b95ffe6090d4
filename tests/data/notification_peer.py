#!/usr/bin/python3
"""A freedesktop notification service for the notification tests, on the session bus it is
given (run it under dbus-run-session).

Usage: notification_peer.py LOG_FILE MODE

Prints "READY <bus address>" once it owns org.freedesktop.Notifications and runs until its
standard input closes. Each Notify call is appended to LOG_FILE as one JSON line.

Modes:
  answer  replies with a new notification id
  markup  as answer, and lists "body-markup" among its capabilities (the body is markup then)
  error   replies with a D-Bus error
  hang    never replies
  absent  owns no name: the bus has no notification service
"""
import json
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"


class Notifications(dbus.service.Object):
    def __init__(self, bus, log_file, mode):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.log_file = log_file
        self.mode = mode
        self.next_id = 0

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u",
                         async_callbacks=("reply", "error"))
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout,
               reply, error):
        with open(self.log_file, "a", encoding="utf-8") as f:
            f.write(json.dumps({"app_name": str(app_name), "replaces_id": int(replaces_id),
                                "app_icon": str(app_icon), "summary": str(summary), "body": str(body),
                                "actions": [str(a) for a in actions], "hints": len(hints),
                                "expire_timeout": int(expire_timeout)}, ensure_ascii=False) + "\n")
        if self.mode == "error":
            error(dbus.exceptions.DBusException("no notifications today",
                                                name="org.freedesktop.DBus.Error.Failed"))
        elif self.mode in ("answer", "markup"):
            self.next_id += 1
            reply(dbus.UInt32(self.next_id))

    @dbus.service.method(NAME, out_signature="as")
    def GetCapabilities(self):
        return ["body", "body-markup"] if self.mode == "markup" else ["body"]


def main():
    log_file, mode = sys.argv[1], sys.argv[2]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = service = None
    if mode != "absent":
        name = dbus.service.BusName(NAME, bus, do_not_queue=True)
        service = Notifications(bus, log_file, mode)
    loop = GLib.MainLoop()

    def on_stdin(fd, condition):
        if condition & (GLib.IO_HUP | GLib.IO_ERR) or not os.read(fd, 4096):
            loop.quit()
            return False
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR, on_stdin)
    print("READY " + os.environ["DBUS_SESSION_BUS_ADDRESS"], flush=True)
    loop.run()
    del name, service


if __name__ == "__main__":
    main()
