#pragma once

#include <QDBusConnection>
#include <optional>

// Where the desktop has no session bus (a plain X session, a remote one), the D-Bus library
// launches one of its own on the X display at the first use (the notifier's, or the
// toolkit's accessibility bridge at start) and leaves it running after the program ends,
// with whatever services it then starts. Without a session bus address, and without the
// user's bus at its standard place, the address is set to "disabled:", a transport that no
// library knows: every use of the session bus, the program's and its children's, then fails
// at once and launches nothing. To be called at start, before anything uses the bus or any
// thread runs.
void KeepSessionBusFromLaunching();

// The session bus where it is connected, else none. Where it is the disabled one (above), it
// is not tried at all: the library's try, failing, still starts its thread and costs some
// milliseconds, and the first try comes with the first line that arrives, before the window
// has drawn it.
std::optional<QDBusConnection> ConnectedSessionBus();
