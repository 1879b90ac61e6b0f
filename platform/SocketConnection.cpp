#include "SocketConnection.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <utility>

#include "BreakWatch.h"
#include "LingeringSockets.h"
#include "NameService.h"

quint16 NetworkPort(qint32 port) {
  return static_cast<quint16>(static_cast<quint32>(port));
}

TSocketConnection::TSocketConnection(QTcpSocket* socket, QObject* parent)
    : QObject(parent), TcpSocket(socket) {
  socket->setParent(this);
}

TSocketConnection::~TSocketConnection() {
  if (WatchedDescriptor >= 0) TBreakWatch::Instance().Unwatch(WatchedDescriptor);
  // A socket still handing over its last bytes outlives its connection object.
  if (TcpSocket && TcpSocket->parent() == this) TcpSocket->abort();
}

QByteArray TSocketConnection::ReceiveText() {
  if (!TcpSocket) return {};
  return TcpSocket->read(TcpSocket->bytesAvailable());
}

void TSocketConnection::SendText(const QByteArray& text) {
  if (!TcpSocket || TcpSocket->state() != QAbstractSocket::ConnectedState) return;
  TcpSocket->write(text);
  // The line leaves now, not after the window has repainted; what the socket does not take
  // stays buffered and goes as soon as it can.
  TcpSocket->flush();
  ResetOnCloseWhileBytesQueued(TcpSocket);
}

QString TSocketConnection::RemoteAddress() const {
  if (!TcpSocket) return {};
  QHostAddress address = TcpSocket->peerAddress();
  bool isIpv4 = false;
  const quint32 ipv4 = address.toIPv4Address(&isIpv4);
  return isIpv4 ? QHostAddress(ipv4).toString() : address.toString();
}

QByteArray TSocketConnection::RemoteHost() const {
  return ReverseLookup(RemoteAddress());
}

bool TSocketConnection::HasBytesToRead() const {
  return TcpSocket && TcpSocket->bytesAvailable() > 0;
}

bool TSocketConnection::HasUnsentBytes() const {
  return TcpSocket && TcpSocket->bytesToWrite() > 0;
}

void TSocketConnection::WatchForBreak() {
  if (!TcpSocket || !QCoreApplication::instance()) return;
  WatchedDescriptor = TcpSocket->socketDescriptor();
  if (WatchedDescriptor >= 0) TBreakWatch::Instance().Watch(WatchedDescriptor, this);
}

void TSocketConnection::Shut() {
  if (WatchedDescriptor >= 0) TBreakWatch::Instance().Unwatch(std::exchange(WatchedDescriptor, -1));
  if (!TcpSocket) return;
  QTcpSocket* socket = TcpSocket;
  TcpSocket = nullptr;
  socket->disconnect();
  ResetOnCloseWhileBytesQueued(socket);
  if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() == 0) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  // Let the bytes already handed over reach the peer, then go.
  LetLinger(socket);
}
