#include "LingeringSockets.h"

#include <sys/socket.h>

#include <QEventLoop>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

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
