#pragma once

// Raw loopback peers for the tests that talk to a listener.

#include <sys/socket.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

// A port that nothing listens on right now, on every local address.
inline quint16 FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::AnyIPv4, 0);
  return probe.serverPort();
}

// A raw peer connected to the port on loopback; null when nothing accepts.
inline std::unique_ptr<QTcpSocket> ConnectRawPeer(quint16 port) {
  auto peer = std::make_unique<QTcpSocket>();
  peer->connectToHost(QHostAddress::LocalHost, port);
  if (!peer->waitForConnected(5000)) return nullptr;
  return peer;
}

// A connection reset: the peer drops the connection without the closing handshake.
inline void ResetConnection(QTcpSocket& peer) {
  const linger dropAtOnce{1, 0};
  ::setsockopt(static_cast<int>(peer.socketDescriptor()), SOL_SOCKET, SO_LINGER, &dropAtOnce,
               sizeof dropAtOnce);
  peer.abort();
}
