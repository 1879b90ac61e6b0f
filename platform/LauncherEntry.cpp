#include "LauncherEntry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <utility>

namespace {

const QString Interface = QStringLiteral("com.canonical.Unity.LauncherEntry");

}  // namespace

TLauncherEntry::TLauncherEntry(const QString& desktopEntry)
    : ApplicationUri(QStringLiteral("application://") + desktopEntry + QStringLiteral(".desktop")),
      ObjectPath(QLatin1Char('/') +
                 QString(desktopEntry).replace(QLatin1Char('.'), QLatin1Char('/')) +
                 QStringLiteral("/LauncherEntry")) {}

void TLauncherEntry::SetUrgent(bool urgent) {
  if (std::exchange(IsUrgent, urgent) == urgent) return;
  Update({{QStringLiteral("urgent"), urgent}});
}

void TLauncherEntry::Update(const QVariantMap& properties) const {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage signal = QDBusMessage::createSignal(ObjectPath, Interface, QStringLiteral("Update"));
  signal << ApplicationUri << properties;
  bus.send(signal);
}
