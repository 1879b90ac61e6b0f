#include "SessionBus.h"

#include <sys/stat.h>

#include <QByteArray>
#include <QtGlobal>

namespace {

constexpr char AddressVariable[] = "DBUS_SESSION_BUS_ADDRESS";
constexpr char DisabledAddress[] = "disabled:";

// The per-user bus that the D-Bus library finds without an address: $XDG_RUNTIME_DIR/bus.
bool UserBusSocketExists() {
  const QByteArray runtimeFolder = qgetenv("XDG_RUNTIME_DIR");
  if (runtimeFolder.isEmpty()) return false;
  struct stat status {};
  return ::stat((runtimeFolder + "/bus").constData(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// Whether the process has a session bus to use: an address, or the user's bus socket.
bool SessionBusAvailable() {
  return !qgetenv(AddressVariable).isEmpty() || UserBusSocketExists();
}

}  // namespace

void KeepSessionBusFromLaunching() {
  // An address of no transport the library knows fails at once; an absent or empty one it
  // launches a bus for.
  if (!SessionBusAvailable()) qputenv(AddressVariable, QByteArray(DisabledAddress));
}

std::optional<QDBusConnection> ConnectedSessionBus() {
  if (qgetenv(AddressVariable) == DisabledAddress) return std::nullopt;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  return bus;
}
