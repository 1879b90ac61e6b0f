#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// Desktop notifications over the session bus's freedesktop notification service. One
// notification at a time: each one shown replaces the one before, as long as the server
// keeps it. Every call is asynchronous, so a slow or missing server never holds the caller;
// without a bus or a server nothing is shown and nothing is reported.
class TDesktopNotifier : public QObject {
  Q_OBJECT

 public:
  // The application's name (also the summary), its icon name and its desktop entry.
  TDesktopNotifier(QString applicationName, QString desktopEntry, QObject* parent = nullptr);

  // Shows the code-page text as the notification's body, as plain text.
  void Notify(const QByteArray& text);
  // Takes the notification shown back: its lines have been seen. One still being shown goes
  // as soon as the server names it, and a text waiting to be shown is dropped.
  void Withdraw();

 signals:
  // The user activated the notification (its default action). The token, empty when the
  // server gave none, lets a Wayland compositor bring the window to the front.
  void Activated(const QString& activationToken);

 private:
  void Send(const QString& body);
  void TakeReply(quint32 id);
  void WatchServer();
  Q_SLOT void OnActivationToken(quint32 id, const QString& token);
  Q_SLOT void OnActionInvoked(quint32 id, const QString& action);
  Q_SLOT void OnNotificationClosed(quint32 id, quint32 reason);

  QString ApplicationName;
  QString DesktopEntry;
  // The server's id of the notification shown last; 0 while there is none.
  quint32 ShownId = 0;
  // A call waits for its reply before the next goes, which then replaces the one it made.
  bool CallPending = false;
  // The body that came while a call was pending: only the latest one is shown.
  QString NextBody;
  bool HasNextBody = false;
  // The notification that the pending call shows is to be taken back once it is named.
  bool WithdrawShown = false;
  bool Watching = false;
  // What the server sent just before it tells of the activation.
  QString ActivationToken;
};
