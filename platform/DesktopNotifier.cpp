/*
 * Shows received text as one desktop notification over D-Bus and signals when the user activates
 * it. At most one Notify call is in flight: its reply brings the id that the next call needs to
 * replace the notification instead of adding another. Texts and withdrawals that come meanwhile
 * are noted and carried out when the reply arrives. The server's signals are matched against the
 * id of the notification shown.
 */
#include "DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <utility>

#include "CodePage.h"
#include "SessionBus.h"

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString DefaultAction = QStringLiteral("default");
const QString Category = QStringLiteral("im.received");
// The server decides how long the notification stays.
constexpr qint32 ServerTimeout = -1;
// A server that does not answer in this time is taken as none; the next arrival tries again.
constexpr int ReplyMilliseconds = 5000;

}  // namespace

TDesktopNotifier::TDesktopNotifier(QString applicationName, QString desktopEntry, QObject* parent)
    : QObject(parent),
      ApplicationName(std::move(applicationName)),
      DesktopEntry(std::move(desktopEntry)) {}

void TDesktopNotifier::Notify(const QByteArray& text) {
  // Servers may read the body as markup; the peer's text is plain text.
  const QString body = FromCodePage(text).toHtmlEscaped();
  // A text newer than a waiting withdrawal cancels it, so the pending notification will be
  // replaced, not closed.
  WithdrawShown = false;
  if (CallPending) {
    // Only the latest text waits: if B and C arrive while A's call is out, B is overwritten and C
    // replaces A.
    NextBody = body;
    HasNextBody = true;
    return;
  }
  Send(body);
}

void TDesktopNotifier::Withdraw() {
  HasNextBody = false;
  NextBody.clear();
  if (CallPending) {
    // The id to close is unknown until the reply, so TakeReply finishes the withdrawal.
    WithdrawShown = true;
    return;
  }
  if (ShownId == 0) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, "CloseNotification");
  call << std::exchange(ShownId, 0);
  bus.asyncCall(call, ReplyMilliseconds);
}

void TDesktopNotifier::Send(const QString& body) {
  const std::optional<QDBusConnection> bus = ConnectedSessionBus();
  // Without a bus the text is dropped and CallPending stays false, so the next arrival tries
  // again.
  if (!bus) return;
  WatchServer();
  QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, "Notify");
  const QVariantMap hints{{QStringLiteral("desktop-entry"), DesktopEntry},
                          {QStringLiteral("category"), Category}};
  // The second argument is the id to replace; 0 asks for a new notification. Actions go in pairs
  // of key and label.
  call << ApplicationName << ShownId << DesktopEntry << ApplicationName << body
       << QStringList{DefaultAction, ApplicationName} << hints << ServerTimeout;
  CallPending = true;
  auto* watcher = new QDBusPendingCallWatcher(bus->asyncCall(call, ReplyMilliseconds), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this](QDBusPendingCallWatcher* finished) {
            const QDBusPendingReply<quint32> reply = *finished;
            finished->deleteLater();
            // No server, or one that failed: the next call asks for a new notification.
            TakeReply(reply.isValid() ? reply.value() : 0);
          });
}

void TDesktopNotifier::TakeReply(quint32 id) {
  ShownId = id;
  // Must be cleared before Withdraw runs, which would otherwise only postpone itself again.
  CallPending = false;
  if (std::exchange(WithdrawShown, false)) return Withdraw();
  if (HasNextBody) {
    HasNextBody = false;
    Send(std::exchange(NextBody, QString()));
  }
}

void TDesktopNotifier::WatchServer() {
  // Connected once, since a second connection would run each slot twice per signal.
  if (std::exchange(Watching, true)) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.connect(Service, Path, Interface, QStringLiteral("ActivationToken"), this,
              SLOT(OnActivationToken(quint32, QString)));
  bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
              SLOT(OnActionInvoked(quint32, QString)));
  bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
              SLOT(OnNotificationClosed(quint32, quint32)));
}

void TDesktopNotifier::OnActivationToken(quint32 id, const QString& token) {
  // The token comes before its ActionInvoked, so it is kept until then.
  if (id != 0 && id == ShownId) ActivationToken = token;
}

void TDesktopNotifier::OnActionInvoked(quint32 id, const QString& action) {
  // The signals also tell of other programs' notifications, and ShownId is 0 while none is shown.
  if (id != 0 && id == ShownId && action == DefaultAction) {
    emit Activated(std::exchange(ActivationToken, QString()));
  }
}

// A closed notification cannot be replaced; the next arrival shows a new one.
void TDesktopNotifier::OnNotificationClosed(quint32 id, quint32) {
  if (id != 0 && id == ShownId) ShownId = 0;
}
