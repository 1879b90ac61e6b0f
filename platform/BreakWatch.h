#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include "SocketConnection.h"

// Qt reads a connection reset as the end of the stream and closes the socket at once, so
// nobody could tell a reset from a close. The reset stays pending on the socket until its
// next notification, though: this application-wide event filter takes it there, just before
// Qt reads, and gives it to the connection as its break error. Otherwise a read notification
// goes to the connection, which reads into its own buffer (SocketConnection.h).
class TBreakWatch : public QObject {
 public:
  // The one watch, made and installed on the application at the first use.
  static TBreakWatch& Instance();

  void Watch(qintptr descriptor, TSocketConnection* connection);
  void Unwatch(qintptr descriptor);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using QObject::QObject;

  QHash<qintptr, QPointer<TSocketConnection>> Connections;
};
