#include "BreakWatch.h"

#include <sys/socket.h>

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

#include "SocketConnection.h"

TBreakWatch& TBreakWatch::Instance() {
  static TBreakWatch* watch = [] {
    auto* created = new TBreakWatch(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(created);
    return created;
  }();
  return *watch;
}

void TBreakWatch::Watch(qintptr descriptor, TSocketConnection* connection) {
  Connections.insert(descriptor, connection);
}

void TBreakWatch::Unwatch(qintptr descriptor) {
  Connections.remove(descriptor);
}

bool TBreakWatch::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::SockAct || Connections.isEmpty()) return false;
  const auto* notifier = qobject_cast<QSocketNotifier*>(watched);
  if (!notifier) return false;
  const QPointer<TSocketConnection> connection = Connections.value(notifier->socket());
  if (!connection || connection->BreakError() != 0) return false;
  int pending = 0;
  socklen_t size = sizeof pending;
  const int descriptor = static_cast<int>(notifier->socket());
  if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &pending, &size) == 0 && pending != 0) {
    connection->RecordBreak(pending);
    return false;
  }
  // The connection reads into its own buffer; Qt's read, which would take a fresh block for
  // every read, gets the notification only when there was nothing to take.
  return notifier->type() == QSocketNotifier::Read && connection->ReadFromNetwork();
}
