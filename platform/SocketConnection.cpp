#include "SocketConnection.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QList>
#include <algorithm>
#include <cerrno>
#include <utility>

#include "BreakWatch.h"
#include "LingeringSockets.h"
#include "NameService.h"

quint16 NetworkPort(qint32 port) {
  return static_cast<quint16>(static_cast<quint32>(port));
}

namespace {

TLinkWatchFigures ReadLinkWatchFigures() {
  TLinkWatchFigures figures;
  const QList<QByteArray> lowered = qgetenv("PARLVOX_TEST_LINK_SECONDS").split(',');
  if (lowered.size() != 4) return figures;
  int values[4] = {};
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    values[i] = lowered[i].toInt(&ok);
    if (!ok || values[i] < 1) return figures;
  }
  return {values[0], values[1], values[2], values[3]};
}

// TCP's own keepalive: the options every connection gets, outgoing and accepted, so that a
// peer that vanished is noticed (TLinkWatchFigures).
void SetLinkWatchOptions(int descriptor) {
  const TLinkWatchFigures& figures = LinkWatchFigures();
  const int on = 1;
  setsockopt(descriptor, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(descriptor, IPPROTO_TCP, TCP_KEEPIDLE, &figures.IdleSeconds, sizeof(int));
  setsockopt(descriptor, IPPROTO_TCP, TCP_KEEPINTVL, &figures.ProbeIntervalSeconds, sizeof(int));
  setsockopt(descriptor, IPPROTO_TCP, TCP_KEEPCNT, &figures.Probes, sizeof(int));
}

// How long sent bytes may go unacknowledged before the link ends; 0 for the system's own.
void SetUserTimeout(int descriptor, unsigned milliseconds) {
  setsockopt(descriptor, IPPROTO_TCP, TCP_USER_TIMEOUT, &milliseconds, sizeof milliseconds);
}

int UnansweredMilliseconds() {
  return LinkWatchFigures().UnansweredSeconds * 1000;
}

}  // namespace

const TLinkWatchFigures& LinkWatchFigures() {
  static const TLinkWatchFigures figures = ReadLinkWatchFigures();
  return figures;
}

TSocketConnection::TSocketConnection(QTcpSocket* socket, QObject* parent)
    : QObject(parent), TcpSocket(socket) {
  socket->setParent(this);
  AcknowledgementCheck.setSingleShot(true);
  connect(&AcknowledgementCheck, &QTimer::timeout, this, &TSocketConnection::CheckAcknowledgement);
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
  if (!TcpSocket || WatchedDescriptor < 0) return false;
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
  BoundUnacknowledgedTime();
}

void TSocketConnection::BoundUnacknowledgedTime() {
  if (!TcpSocket || TcpSocket->socketDescriptor() < 0) return;
  if (!std::exchange(UserTimeoutOn, true)) {
    SetUserTimeout(static_cast<int>(TcpSocket->socketDescriptor()),
                   static_cast<unsigned>(UnansweredMilliseconds()));
  }
  AcknowledgementCheck.start(UnansweredMilliseconds());
}

void TSocketConnection::CheckAcknowledgement() {
  if (!TcpSocket || TcpSocket->socketDescriptor() < 0) return;
  // Bytes still out: the system ends the link if they stay so; the check comes again.
  if (HasUnacknowledgedBytes()) {
    AcknowledgementCheck.start(UnansweredMilliseconds());
    return;
  }
  SetUserTimeout(static_cast<int>(TcpSocket->socketDescriptor()), 0);
  UserTimeoutOn = false;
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

qint64 TSocketConnection::SystemSendQueue() const {
  int queued = 0;
  if (!TcpSocket || TcpSocket->socketDescriptor() < 0 ||
      ioctl(static_cast<int>(TcpSocket->socketDescriptor()), SIOCOUTQ, &queued) != 0) {
    return 0;
  }
  return queued;
}

bool TSocketConnection::HasUnacknowledgedBytes() const {
  return HasUnsentBytes() || SystemSendQueue() > 0;
}

void TSocketConnection::RecordBreak(int error) {
  BrokenWith = error;
  // What the peer never acknowledged is still counted in the dead socket's send queue.
  UnacknowledgedAtBreak = SystemSendQueue();
}

bool TSocketConnection::DiedWithBytesUnacknowledged() const {
  return BrokenWith == ETIMEDOUT && UnacknowledgedAtBreak > 0;
}

qint64 TSocketConnection::SilentMilliseconds() const {
  if (!TcpSocket || TcpSocket->socketDescriptor() < 0) return 0;
  tcp_info info{};
  socklen_t size = sizeof info;
  if (getsockopt(static_cast<int>(TcpSocket->socketDescriptor()), IPPROTO_TCP, TCP_INFO, &info,
                 &size) != 0) {
    return 0;
  }
  return std::min(info.tcpi_last_data_recv, info.tcpi_last_ack_recv);
}

void TSocketConnection::WatchForBreak() {
  if (!TcpSocket || !QCoreApplication::instance()) return;
  WatchedDescriptor = TcpSocket->socketDescriptor();
  if (WatchedDescriptor < 0) return;
  SetLinkWatchOptions(static_cast<int>(WatchedDescriptor));
  TBreakWatch::Instance().Watch(WatchedDescriptor, this);
}

void TSocketConnection::Shut() {
  AcknowledgementCheck.stop();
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
