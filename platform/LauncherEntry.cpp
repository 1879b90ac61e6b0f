/*
 * Turns the attention mark and the line count into D-Bus signals, comparing each with the value
 * last passed so that an unchanged state sends nothing.
 */
#include "LauncherEntry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <utility>

#include "SessionBus.h"

namespace {

const QString Interface = QStringLiteral("com.canonical.Unity.LauncherEntry");

}  // namespace

// "org.example.Parlvox" gives the path "/org/example/Parlvox/LauncherEntry": D-Bus allows no dots
// in an object path.
TLauncherEntry::TLauncherEntry(const QString& desktopEntry)
    : ApplicationUri(QStringLiteral("application://") + desktopEntry + QStringLiteral(".desktop")),
      ObjectPath(QLatin1Char('/') +
                 QString(desktopEntry).replace(QLatin1Char('.'), QLatin1Char('/')) +
                 QStringLiteral("/LauncherEntry")) {}

void TLauncherEntry::Show(bool urgent, qint64 count) {
  QVariantMap changed;
  // The exchange stores the new value and yields the old one for the comparison.
  if (std::exchange(IsUrgent, urgent) != urgent) changed.insert(QStringLiteral("urgent"), urgent);
  if (std::exchange(ShownCount, count) != count) {
    changed.insert(QStringLiteral("count"), count);
    // Going from 3 to 0 sends count 0 with count-visible false.
    changed.insert(QStringLiteral("count-visible"), count > 0);
  }
  if (!changed.isEmpty()) Update(changed);
}

void TLauncherEntry::Update(const QVariantMap& properties) const {
  const std::optional<QDBusConnection> bus = ConnectedSessionBus();
  if (!bus) return;
  QDBusMessage signal = QDBusMessage::createSignal(ObjectPath, Interface, QStringLiteral("Update"));
  signal << ApplicationUri << properties;
  bus->send(signal);
}
