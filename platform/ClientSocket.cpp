#include "ClientSocket.h"

#include <QTcpSocket>
#include <cerrno>
#include <utility>

#include "CodePage.h"
#include "ErrorBox.h"
#include "SocketDelivery.h"
#include "SocketErrors.h"

TClientSocket::TClientSocket(QObject* parent) : QObject(parent) {
  ConnectTimer.setSingleShot(true);
  // The stated limit, not one that a coarse timer may shorten by a twentieth.
  ConnectTimer.setTimerType(Qt::PreciseTimer);
  ConnectTimer.setInterval(ConnectSeconds * 1000);
  connect(&ConnectTimer, &QTimer::timeout, this, &TClientSocket::HandleConnectTimeout);
}

TClientSocket::~TClientSocket() {
  DropAttempt();
}

void TClientSocket::SetHost(const QByteArray& host) {
  if (FromCodePage(host).compare(FromCodePage(HostText), Qt::CaseInsensitive) == 0) return;
  if (Active()) RaiseError(ActiveSocketChangeError);
  HostText = host;
}

void TClientSocket::SetPort(qint32 port) {
  if (port == PortNumber) return;
  // Only an established connection refuses the change; a pending attempt goes on with the port it
  // was started with.
  if (Active()) RaiseError(ActiveSocketChangeError);
  PortNumber = port;
}

void TClientSocket::Open() {
  if (Active()) return;
  // Asking again while the attempt waits for an answer does not start the wait anew.
  if (Pending() && AttemptHost == HostText && AttemptPort == PortNumber) return;
  DropAttempt();
  StartAttempt();
}

void TClientSocket::StartAttempt() {
  auto* socket = new QTcpSocket;
  Current = new TSocketConnection(socket, this);
  State = TState::Pending;
  AttemptHost = HostText;
  AttemptPort = PortNumber;
  if (HostText.isEmpty()) {
    FailWithoutHost();
    return;
  }
  connect(socket, &QAbstractSocket::hostFound, this, &TClientSocket::HandleHostFound);
  connect(socket, &QAbstractSocket::connected, this, &TClientSocket::HandleConnected);
  connect(socket, &QAbstractSocket::disconnected, this, &TClientSocket::HandleDisconnected);
  connect(socket, &QAbstractSocket::errorOccurred, this, &TClientSocket::HandleSocketError);
  ConnectEveryRead(*Current, this, [this] { HandleReadyRead(); });
  socket->connectToHost(FromCodePage(HostText), NetworkPort(PortNumber), QIODevice::ReadWrite,
                        QAbstractSocket::IPv4Protocol);
}

void TClientSocket::FailWithoutHost() {
  // Nothing to look up: the failure belongs to this call.
  TSocketConnection& connection = *Current;
  int errorNumber = EHOSTUNREACH;
  State = TState::Idle;
  DeliverInCall(OnError, connection, TErrorEvent::Lookup, errorNumber);
  DropAttempt();
  DeliverInCall(OnDisconnect, connection);
  // Raising leaves the function, so it comes after the disconnect event. An OnError handler that
  // set the number to 0 prevents it.
  if (errorNumber != 0) RaiseError(AsynchronousErrorText(errorNumber));
}

void TClientSocket::DropAttempt() {
  if (!Current) return;
  TSocketConnection* connection = std::exchange(Current, nullptr);
  State = TState::Idle;
  ConnectTimer.stop();
  connection->Shut();
  connection->deleteLater();
}

void TClientSocket::Close() {
  if (!Active()) return;
  TSocketConnection& connection = *Current;
  DropAttempt();
  DeliverInCall(OnDisconnect, connection);
}

// The system would wait for an answer to the connect for over a minute (a firewall that
// drops it); a person gives up much sooner.
void TClientSocket::HandleHostFound() {
  ConnectTimer.start();
}

void TClientSocket::HandleConnectTimeout() {
  if (!Pending()) return;
  TSocketConnection& connection = *Current;
  DropAttempt();
  ReportError(connection, TErrorEvent::Connect, ETIMEDOUT);
}

void TClientSocket::HandleConnected() {
  ConnectTimer.stop();
  State = TState::Active;
  Current->WatchForBreak();
  Deliver(OnConnect, *Current);
}

void TClientSocket::HandleDisconnected() {
  if (!Active()) return;
  TSocketConnection& connection = *Current;
  // What came before the end is still the peer's text.
  if (connection.HasBytesToRead()) Deliver(OnRead, connection);
  if (&connection != Current) return;
  DropAttempt();
  // A broken connection tells its error first, then ends like a closed one; one that died
  // with lines the peer never got tells it as a failed send.
  if (connection.BreakError() != 0) {
    ReportError(
        connection,
        connection.DiedWithBytesUnacknowledged() ? TErrorEvent::Send : TErrorEvent::Disconnect,
        connection.BreakError());
  }
  Deliver(OnDisconnect, connection);
}

void TClientSocket::HandleReadyRead() {
  if (Active()) Deliver(OnRead, *Current);
}

void TClientSocket::HandleSocketError(QAbstractSocket::SocketError error) {
  if (!Current) return;
  TSocketConnection& connection = *Current;
  if (State == TState::Pending) {
    // A failed lookup ends with a disconnect; a failed connect ends with the error alone.
    const bool lookupFailed = error == QAbstractSocket::HostNotFoundError;
    DropAttempt();
    ReportError(connection, lookupFailed ? TErrorEvent::Lookup : TErrorEvent::Connect,
                SystemErrorNumber(error));
    if (lookupFailed) Deliver(OnDisconnect, connection);
    return;
  }
  if (!Active()) return;
  // The peer's close comes as the disconnected signal, right after this one.
  if (error == QAbstractSocket::RemoteHostClosedError) return;
  // Asked before DropAttempt shuts the connection: unsent bytes decide whether the error counts as
  // Send or Receive.
  const bool sending = connection.HasUnsentBytes();
  DropAttempt();
  ReportError(connection, sending ? TErrorEvent::Send : TErrorEvent::Receive,
              SystemErrorNumber(error));
  Deliver(OnDisconnect, connection);
}

void TClientSocket::ReportError(TSocketConnection& connection, TErrorEvent event, int errorNumber) {
  RunHandler([&] {
    int code = errorNumber;
    if (OnError) OnError(connection, event, code);
    if (code == 0) return;
    RaiseError(event == TErrorEvent::Send ? SocketApiErrorText(code, QStringLiteral("send"))
                                          : AsynchronousErrorText(code));
  });
}
