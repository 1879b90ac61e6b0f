#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>

// The port as the network takes it: only its low 16 bits.
quint16 NetworkPort(qint32 port);

// One TCP connection: the outgoing socket's current one, or one accepted by the listener.
class TSocketConnection : public QObject {
  Q_OBJECT

 public:
  TSocketConnection(QTcpSocket* socket, QObject* parent);
  ~TSocketConnection() override;

  // All bytes waiting on the connection at this moment, taken in one read.
  QByteArray ReceiveText();
  // Hands every byte of the text to the connection; nothing is dropped.
  void SendText(const QByteArray& text);
  // The peer's dotted IPv4 address.
  QString RemoteAddress() const;
  // The peer's host name by a reverse lookup, which blocks until it is answered.
  QByteArray RemoteHost() const;

  // Bytes handed over that the network has not taken yet: an error now belongs to a send.
  bool HasUnsentBytes() const;
  QTcpSocket* Socket() const { return TcpSocket; }

 private:
  // The socket components own their connections' lifetime and events; the watch sets the
  // break error when the socket's notification brings one.
  friend class TBreakWatch;
  friend class TClientSocket;
  friend class TServerSocket;

  // Closes the connection without any event: what is waiting to be sent still goes out
  // unless the peer stops reading; a connection that cannot send it within 10 seconds is
  // reset.
  void Shut();
  // Bytes received that nobody has read yet.
  bool HasBytesToRead() const;
  // Looks out for the connection breaking, from now until it is shut.
  void WatchForBreak();
  // The system error with which the connection broke, or 0 when it has not broken.
  int BreakError() const { return BrokenWith; }

  QPointer<QTcpSocket> TcpSocket;
  qintptr WatchedDescriptor = -1;
  int BrokenWith = 0;
};
