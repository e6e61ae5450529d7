"""What hosts ask of an item's exported menu, seen by a monitor of the session bus: that a panel
drew the agent's menu on a click (AboutToShow, AboutToShowGroup, an "opened" event) and that a
click chose nothing in it (no "clicked" event).
"""

import threading

from gi.repository import Gio, GLib

MENU_INTERFACE = "com.canonical.dbusmenu"


class MenuRequests:
    def __init__(self, owner, path="/MenuBar"):
        """owner: the unique bus name of the connection that exports the menu."""
        self.owner = owner
        self.path = path
        self._lock = threading.Lock()
        self._requests = []
        address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
        self._connection = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        self._connection.add_filter(self._seen)
        rule = f"type='method_call',interface='{MENU_INTERFACE}',path='{path}',destination='{owner}'"
        self._connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
                                   "BecomeMonitor", GLib.Variant("(asu)", ([rule], 0)), None,
                                   Gio.DBusCallFlags.NONE, 5000, None)

    def _seen(self, _connection, message, incoming):
        # Called on GDBus's own thread. The calls seen as a monitor stop here: a monitor may not
        # answer them. Everything else (the answer to BecomeMonitor) goes on.
        if not incoming or message.get_message_type() != Gio.DBusMessageType.METHOD_CALL:
            return message
        if (message.get_interface() == MENU_INTERFACE and message.get_path() == self.path
                and message.get_destination() == self.owner):
            body = message.get_body()
            event = body.unpack()[1] if message.get_member() == "Event" and body is not None else None
            with self._lock:
                self._requests.append((message.get_member(), event))
        return None

    def since(self, mark):
        """The requests seen after the mark (a count from mark()), as (method, event or None)."""
        with self._lock:
            return list(self._requests[mark:])

    def mark(self):
        with self._lock:
            return len(self._requests)

    @staticmethod
    def asked_to_show(requests):
        return any(method in ("AboutToShow", "AboutToShowGroup") or event == "opened" for method, event in requests)

    @staticmethod
    def chosen(requests):
        return [event for method, event in requests if event == "clicked"]

    def close(self):
        self._connection.close_sync(None)
