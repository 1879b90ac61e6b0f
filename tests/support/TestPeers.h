#pragma once

// Raw loopback peers for the tests that talk to a listener.

#include <sys/socket.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

// A port that nothing listens on right now, on every local address.
inline quint16 FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::AnyIPv4, 0);
  return probe.serverPort();
}

// Every byte value that a peer can send within one text: a byte 0 ends the text.
inline QByteArray AllNonZeroBytes() {
  QByteArray bytes;
  for (int value = 1; value < 256; ++value) bytes.append(static_cast<char>(value));
  return bytes;
}

// A raw peer connected to the port on loopback; null when nothing accepts.
inline std::unique_ptr<QTcpSocket> ConnectRawPeer(quint16 port) {
  auto peer = std::make_unique<QTcpSocket>();
  peer->connectToHost(QHostAddress::LocalHost, port);
  if (!peer->waitForConnected(5000)) return nullptr;
  return peer;
}

// A plain listener on loopback that stands for the far side of an outgoing connection.
class TRawServer {
 public:
  TRawServer() { Server.listen(QHostAddress::LocalHost, 0); }
  bool Listening() const { return Server.isListening(); }
  quint16 Port() const { return Server.serverPort(); }

  // The far side of the next connection, as a raw peer; null when none comes.
  std::unique_ptr<QTcpSocket> NextPeer() {
    // The side that connects may still be looking the host up, which needs the event loop.
    if (!QTest::qWaitFor([this] { return Server.hasPendingConnections(); })) return nullptr;
    QTcpSocket* peer = Server.nextPendingConnection();
    peer->setParent(nullptr);
    return std::unique_ptr<QTcpSocket>(peer);
  }

 private:
  QTcpServer Server;
};

// A connection reset: the peer drops the connection without the closing handshake.
inline void ResetConnection(QTcpSocket& peer) {
  const linger dropAtOnce{1, 0};
  ::setsockopt(static_cast<int>(peer.socketDescriptor()), SOL_SOCKET, SO_LINGER, &dropAtOnce,
               sizeof dropAtOnce);
  peer.abort();
}
