#include "SocketConnection.h"

#include <sys/socket.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <algorithm>
#include <cerrno>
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
  QByteArray text = TakeArrived();
  // What Qt read itself (once the buffer was full and untaken) came after it.
  if (TcpSocket->bytesAvailable() == 0) return text;
  const QByteArray buffered = TcpSocket->read(TcpSocket->bytesAvailable());
  return text.isEmpty() ? buffered : text + buffered;
}

// The text shares the buffer's block: a read every byte of which would first be copied out
// of a fresh block costs the page faults and zeroing of that block, at every read.
QByteArray TSocketConnection::TakeArrived() {
  if (ArrivedBytes == 0) return {};
  // The block holds one byte more than a read takes, so the text ends with its 0 as any does.
  ReadBuffer.data()[ArrivedBytes] = '\0';
  QByteArray::DataPointer shared = ReadBuffer.data_ptr();
  shared.size = std::exchange(ArrivedBytes, 0);
  return QByteArray(std::move(shared));
}

bool TSocketConnection::ReadFromNetwork() {
  if (!TcpSocket) return false;
  // A handler still holds the last text (its box's loop runs this read): this read gets a
  // block of its own, and the held one goes when its text does. Between reads the block grows
  // to the size reads have filled.
  if (!ReadBuffer.isDetached() || (ArrivedBytes == 0 && ReadBuffer.size() - 1 < ReadRoom)) {
    ReadBuffer = QByteArray(ReadRoom + 1, Qt::Uninitialized);
  }
  const qsizetype room = ReadBuffer.size() - 1;
  // Texts nobody takes are not read further here: Qt keeps what follows, as it would.
  if (ArrivedBytes == room) return false;
  const int descriptor = static_cast<int>(TcpSocket->socketDescriptor());
  ssize_t read = 0;
  do {
    read = ::recv(descriptor, ReadBuffer.data() + ArrivedBytes, size_t(room - ArrivedBytes),
                  MSG_DONTWAIT);
  } while (read < 0 && errno == EINTR);
  // This read took the reset that Qt's would have found: the connection still breaks.
  if (read < 0 && errno != EAGAIN && errno != EWOULDBLOCK && BrokenWith == 0) BrokenWith = errno;
  if (read <= 0) return false;
  ArrivedBytes += read;
  // A read that filled the block asks for twice the room next time, up to the bound.
  if (ArrivedBytes == room) ReadRoom = std::min(2 * room, ReadBytes);
  emit Arrived();
  return true;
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
  return TcpSocket && (ArrivedBytes > 0 || TcpSocket->bytesAvailable() > 0);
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
