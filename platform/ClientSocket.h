#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <functional>

#include "SocketConnection.h"

// What an error event is about.
enum class TErrorEvent { General, Send, Receive, Connect, Disconnect, Accept, Lookup };

// The outgoing socket: one connection at a time, to Host on Port.
class TClientSocket : public QObject {
  Q_OBJECT

 public:
  using TEvent = std::function<void(TSocketConnection&)>;
  using TErrorHandler = std::function<void(TSocketConnection&, TErrorEvent, int& errorCode)>;

  explicit TClientSocket(QObject* parent = nullptr);
  ~TClientSocket() override;

  TEvent OnConnect;
  TEvent OnDisconnect;
  TEvent OnRead;
  // The handler may set the code to 0 to say it has dealt with the error; otherwise the
  // socket layer shows it in an error box (a send's as the failed call's text).
  TErrorHandler OnError;

  const QByteArray& Host() const { return HostText; }
  // Refused with "Can't change value while socket is active" when connected, unless the new
  // text equals the old one without regard to case.
  void SetHost(const QByteArray& host);
  qint32 Port() const { return PortNumber; }
  void SetPort(qint32 port);

  // Connected: from the connect event to the disconnect event.
  bool Active() const { return State == TState::Active; }
  bool Pending() const { return State == TState::Pending; }

  // Looks the host up and connects, without blocking. An attempt still pending to the same
  // host and port goes on; one to another is dropped. A connect that gets no answer within
  // ConnectSeconds of the host being found fails like a refused one.
  void Open();
  static constexpr int ConnectSeconds = 15;
  // Closes an established connection; its disconnect event runs before Close returns.
  // Does nothing unless connected, so a pending attempt goes on.
  void Close();

  // The connection of the current attempt, or null when idle.
  TSocketConnection* Connection() const { return Current; }

 private:
  enum class TState { Idle, Pending, Active };

  void StartAttempt();
  void FailWithoutHost();
  void DropAttempt();
  void HandleHostFound();
  void HandleConnectTimeout();
  void HandleConnected();
  void HandleDisconnected();
  void HandleSocketError(QAbstractSocket::SocketError error);
  void HandleReadyRead();
  void ReportError(TSocketConnection& connection, TErrorEvent event, int errorNumber);

  QByteArray HostText;
  qint32 PortNumber = 1024;
  TState State = TState::Idle;
  TSocketConnection* Current = nullptr;
  // Where the pending attempt goes.
  QByteArray AttemptHost;
  qint32 AttemptPort = 0;
  QTimer ConnectTimer;
};
