#include "AccessibilityStatus.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include "SessionBus.h"

namespace {

const char AlwaysOn[] = "QT_LINUX_ACCESSIBILITY_ALWAYS_ON";
const QString Service = QStringLiteral("org.a11y.Bus");
const QString Path = QStringLiteral("/org/a11y/bus");
const QString StatusInterface = QStringLiteral("org.a11y.Status");
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");
// A bus that does not answer in this time is taken as one without assistive technology.
constexpr int ReplyMilliseconds = 5000;
// Starting the accessibility bus holds the start of the program at most this long.
constexpr int StartMilliseconds = 2000;

// Asks the session bus to start the accessibility bus's service where it is not running yet;
// without it, there is nothing to join.
void StartAccessibilityBus(QDBusConnection& bus) {
  if (bus.interface()->isServiceRegistered(Service)) return;
  QDBusMessage start = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("StartServiceByName"));
  start << Service << 0u;
  bus.call(start, QDBus::Block, StartMilliseconds);
}

}  // namespace

void TAccessibilityStatus::Follow() {
  if (qEnvironmentVariableIsSet(AlwaysOn)) return;
  std::optional<QDBusConnection> bus = ConnectedSessionBus();
  if (!bus) return;
  // The bridge joins the accessibility bus only when the bus's service is there as it starts,
  // told to by the variable; it reads the variable then and never again, so no program that
  // this one starts inherits it.
  StartAccessibilityBus(*bus);
  qputenv(AlwaysOn, "1");
  QAccessible::isActive();
  qunsetenv(AlwaysOn);
  new TAccessibilityStatus();
}

TAccessibilityStatus::TAccessibilityStatus() : QObject(QCoreApplication::instance()) {
  QAccessible::installActivationObserver(this);
  QDBusConnection::sessionBus().connect(
      Service, Path, Properties, QStringLiteral("PropertiesChanged"), this,
      SLOT(OnPropertiesChanged(QString, QVariantMap, QStringList)));
  AskStatus();
}

void TAccessibilityStatus::AskStatus() {
  QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Properties, "GetAll");
  call << StatusInterface;
  auto* watcher = new QDBusPendingCallWatcher(
      QDBusConnection::sessionBus().asyncCall(call, ReplyMilliseconds), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this](QDBusPendingCallWatcher* finished) {
            const QDBusPendingReply<QVariantMap> reply = *finished;
            finished->deleteLater();
            const QVariantMap status = reply.isValid() ? reply.value() : QVariantMap();
            TakeStatus(status.value(QStringLiteral("IsEnabled")).toBool() ||
                       status.value(QStringLiteral("ScreenReaderEnabled")).toBool());
          });
}

TAccessibilityStatus::~TAccessibilityStatus() {
  QAccessible::removeActivationObserver(this);
}

// The bridge turns Qt's accessibility on as it joins the bus; the status decides, once that
// change is over.
void TAccessibilityStatus::accessibilityActiveChanged(bool active) {
  if (active != Enabled)
    QMetaObject::invokeMethod(
        this, [this] { Apply(); }, Qt::QueuedConnection);
}

void TAccessibilityStatus::TakeStatus(bool enabled) {
  Enabled = enabled;
  Apply();
}

void TAccessibilityStatus::Apply() {
  if (QAccessible::isActive() != Enabled) QAccessible::setActive(Enabled);
}

void TAccessibilityStatus::OnPropertiesChanged(const QString& interface, const QVariantMap&,
                                               const QStringList&) {
  if (interface == StatusInterface) AskStatus();
}
