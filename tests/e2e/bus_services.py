"""D-Bus services started on request, for the test of the virtual desktop's leftover check
(desktop_buses_test.sh). Roles:

  bus-service DIR     started by the session bus for org.qv.test.Bus: runs a bus of its own
                      (its daemon a child of this process) that starts `child` on request, and
                      answers Address() with that bus's address. Ends with the session bus.
  child               started by such a bus for org.qv.test.Child: answers Pid(). Connected to
                      the session bus as well, it ends when that closes (as the accessibility
                      registry does), not when its own bus does.
  client              asks the session bus for org.qv.test.Bus, then its bus for the child, and
                      prints the child's process id.
  own-bus-client DIR  the same through a bus it starts itself (daemonized, so it outlives it).
"""

import os
import subprocess
import sys

from gi.repository import Gio, GLib

INTERFACE = """<node><interface name='org.qv.test.Service'>
  <method name='Address'><arg type='s' direction='out'/></method>
  <method name='Pid'><arg type='u' direction='out'/></method>
</interface></node>"""


def bus_configuration(folder):
    """A bus listening in folder/socket-dir whose only service is this file's `child`."""
    services = os.path.join(folder, "services")
    os.makedirs(services, exist_ok=True)
    os.makedirs(os.path.join(folder, "socket-dir"), exist_ok=True)
    with open(os.path.join(services, "org.qv.test.Child.service"), "w") as file:
        file.write(f"[D-BUS Service]\nName=org.qv.test.Child\nExec={sys.executable} {os.path.abspath(__file__)} child\n")
    configuration = os.path.join(folder, "bus.conf")
    with open(configuration, "w") as file:
        file.write(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:dir={folder}/socket-dir</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""")
    return configuration


def start_bus(folder, daemonize):
    """Starts a bus and returns its address (and its daemon, when it is our child)."""
    read_end, write_end = os.pipe()
    arguments = ["dbus-daemon", f"--config-file={bus_configuration(folder)}", f"--print-address={write_end}"]
    arguments.append("--fork" if daemonize else "--nofork")
    daemon = subprocess.Popen(arguments, pass_fds=(write_end,), stdin=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as printed:
        address = printed.readline().strip()
    if daemonize:
        daemon.wait()
    return address


def serve(connection, name, answers):
    def call(_connection, _sender, _path, _interface, method, _parameters, invocation):
        invocation.return_value(answers[method]())

    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object("/", node.interfaces[0], call, None, None)
    Gio.bus_own_name_on_connection(connection, name, Gio.BusNameOwnerFlags.NONE, None, None)
    GLib.MainLoop().run()


def ask(connection, name, method, signature):
    reply = connection.call_sync(name, "/", "org.qv.test.Service", method, None, GLib.VariantType(signature),
                                 Gio.DBusCallFlags.NONE, 20000, None)
    return reply.unpack()[0]


def on_address(address):
    connection = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    return connection


def main():
    role = sys.argv[1]
    if role == "bus-service":
        address = start_bus(sys.argv[2], daemonize=False)
        # The session connection closes the process when the session bus goes (GLib's default).
        serve(Gio.bus_get_sync(Gio.BusType.SESSION), "org.qv.test.Bus", {"Address": lambda: GLib.Variant("(s)", (address,))})
    elif role == "child":
        Gio.bus_get_sync(Gio.BusType.SESSION)
        # Its own bus by address: the starter bus's type is the session's, inherited from above.
        serve(on_address(os.environ["DBUS_STARTER_ADDRESS"]), "org.qv.test.Child",
              {"Pid": lambda: GLib.Variant("(u)", (os.getpid(),))})
    elif role in ("client", "own-bus-client"):
        if role == "client":
            address = ask(Gio.bus_get_sync(Gio.BusType.SESSION), "org.qv.test.Bus", "Address", "(s)")
        else:
            address = start_bus(sys.argv[2], daemonize=True)
        child = ask(on_address(address), "org.qv.test.Child", "Pid", "(u)")
        if not os.path.exists(f"/proc/{child}"):
            print(f"the child {child} is not running", file=sys.stderr)
            return 1
        print(child)
    else:
        print(f"unknown role {role}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
