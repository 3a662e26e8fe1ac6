"""A desktop notification service for tests: owns org.freedesktop.Notifications on the session
bus given by DBUS_SESSION_BUS_ADDRESS, writes every Notify call as a JSON line to the record
file and answers with increasing ids. Calling org.kestrovin.Test.Click(id) on it emits
ActionInvoked(id, "default") as a desktop does when the user clicks the notification. With
--click-before-reply every notification is clicked before Notify answers, so that the click
reaches the caller ahead of the id.
Needs Debian's /usr/bin/python3 with python3-dbus and python3-gi."""

import argparse
import json
import os

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"


class Notifications(dbus.service.Object):
    def __init__(self, bus, record, click_before_reply):
        super().__init__(bus, PATH)
        self.record = record
        self.click_before_reply = click_before_reply
        self.next_id = 1

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        notification_id = self.next_id
        self.next_id += 1
        line = {"id": notification_id, "app_name": str(app_name), "replaces_id": int(replaces_id),
                "app_icon": str(app_icon), "summary": str(summary), "body": str(body),
                "actions": [str(a) for a in actions],
                "hints": {str(k): str(v) for k, v in hints.items()}, "timeout": int(timeout)}
        # One write of a whole line, so that a reader never sees half of one.
        with open(self.record, "a") as record:
            record.write(json.dumps(line) + "\n")
        if self.click_before_reply:
            self.ActionInvoked(notification_id, "default")
        return notification_id

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["actions", "body"]

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ["test-notifications", "kestrovin-tests", "1", "1.2"]

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def CloseNotification(self, notification_id):
        self.NotificationClosed(notification_id, 3)

    @dbus.service.signal(NAME, signature="us")
    def ActionInvoked(self, notification_id, action_key):
        pass

    @dbus.service.signal(NAME, signature="uu")
    def NotificationClosed(self, notification_id, reason):
        pass

    @dbus.service.method("org.kestrovin.Test", in_signature="u", out_signature="")
    def Click(self, notification_id):
        self.ActionInvoked(notification_id, "default")
        self.NotificationClosed(notification_id, 2)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--record", required=True)
    parser.add_argument("--click-before-reply", action="store_true")
    args = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    service = Notifications(bus, os.path.abspath(args.record), args.click_before_reply)
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    print("serving", flush=True)
    GLib.MainLoop().run()
    del service, name


if __name__ == "__main__":
    main()
