#include "LingeringSockets.h"

#include <sys/socket.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

namespace {

// A closed connection still gets this long to hand its last bytes to a slow peer.
constexpr int LingerMilliseconds = 10000;

// The sockets shut with bytes still to hand to the network, while they are at it.
QSet<QTcpSocket*>& ShutSockets() {
  static QSet<QTcpSocket*> sockets;
  return sockets;
}

bool AllShutSocketsFinished() {
  const QSet<QTcpSocket*>& sockets = ShutSockets();
  return std::all_of(sockets.begin(), sockets.end(), [](const QTcpSocket* socket) {
    return socket->state() == QAbstractSocket::UnconnectedState;
  });
}

// What the Exit's hand-over gives the sockets together when the program ends by exit() in
// the middle of its work (the toolkit does, when the X server goes away).
constexpr int ExitHandOverMilliseconds = 2000;

// The sockets holding bytes the network has not taken yet, each with its watch on its writes.
struct TQueuedSocket {
  QPointer<QTcpSocket> Socket;
  QMetaObject::Connection Watch;
};
QHash<QTcpSocket*, TQueuedSocket>& QueuedSockets() {
  // Never destroyed: the program's end reads it after static objects may be gone.
  static auto* sockets = new QHash<QTcpSocket*, TQueuedSocket>;
  return *sockets;
}

void SetResetOnClose(QTcpSocket* socket, bool reset) {
  const linger closing{reset ? 1 : 0, 0};
  ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &closing,
               sizeof closing);
}

// The program ends by exit() with its objects alive: each socket still holding bytes gets the
// hand-over's time, without the event loop (whose toolkit may be what is ending the program),
// and one that cannot hand them over keeps its reset for the close at the process's end.
void HandOverQueuedBytesAtExit() {
  if (!QCoreApplication::instance()) return;
  const QDeadlineTimer deadline(ExitHandOverMilliseconds);
  for (const TQueuedSocket& queued : QueuedSockets()) {
    QTcpSocket* socket = queued.Socket;
    if (!socket || socket->thread() != QThread::currentThread()) continue;
    // No handler of the ending program runs while the bytes go.
    socket->disconnect();
    while (socket->bytesToWrite() > 0 && socket->state() != QAbstractSocket::UnconnectedState &&
           socket->waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
    }
    if (socket->bytesToWrite() == 0) SetResetOnClose(socket, false);
  }
}

// Ends the connection so that the peer sees it break: after bytes were lost, an orderly end
// would tell it that all had come.
void ResetSocket(QTcpSocket* socket) {
  const linger dropAtOnce{1, 0};
  ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &dropAtOnce,
               sizeof dropAtOnce);
  socket->abort();
  socket->deleteLater();
}

}  // namespace

void ResetOnCloseWhileBytesQueued(QTcpSocket* socket) {
  // A write's error may have shut the connection, and its socket gone, meanwhile.
  if (!socket) return;
  QHash<QTcpSocket*, TQueuedSocket>& sockets = QueuedSockets();
  auto found = sockets.find(socket);
  // The address of a socket deleted while it held bytes may be a new socket's now.
  if (found != sockets.end() && found->Socket != socket) found = sockets.erase(found);
  const bool queued = socket->bytesToWrite() > 0 && socket->socketDescriptor() >= 0;
  if (!queued) {
    if (found == sockets.end()) return;
    QObject::disconnect(found->Watch);
    sockets.erase(found);
    SetResetOnClose(socket, false);
    return;
  }
  // Its owner may have cut every connection of the socket's signals, the watch's too.
  if (found != sockets.end() && found->Watch) return;
  static const bool handOverAtExit = std::atexit(HandOverQueuedBytesAtExit) == 0;
  (void)handOverAtExit;
  if (found == sockets.end()) SetResetOnClose(socket, true);
  sockets.insert(socket, {socket, QObject::connect(socket, &QIODevice::bytesWritten, [socket] {
                            ResetOnCloseWhileBytesQueued(socket);
                          })});
}

void LetLinger(QTcpSocket* socket) {
  socket->setParent(nullptr);
  ShutSockets().insert(socket);
  QObject::connect(socket, &QObject::destroyed, [socket] { ShutSockets().remove(socket); });
  QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
  QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, &QObject::deleteLater);
  QTimer::singleShot(LingerMilliseconds, socket, [socket] { ResetSocket(socket); });
  socket->disconnectFromHost();
}

void FinishShutConnections(int milliseconds) {
  if (!AllShutSocketsFinished()) {
    QEventLoop waiting;
    QTimer::singleShot(milliseconds, &waiting, &QEventLoop::quit);
    for (QTcpSocket* socket : ShutSockets()) {
      QObject::connect(socket, &QAbstractSocket::stateChanged, &waiting, [&waiting] {
        if (AllShutSocketsFinished()) waiting.quit();
      });
    }
    waiting.exec();
  }
  for (QTcpSocket* socket : ShutSockets()) {
    if (socket->state() != QAbstractSocket::UnconnectedState) ResetSocket(socket);
  }
}
