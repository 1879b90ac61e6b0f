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
  // One read takes at most this much: a few turns of the event loop for a burst, one read
  // for a pasted line, and no peer makes the buffer grow.
  static constexpr qsizetype ReadBytes = qsizetype(4) << 20;
  // The buffer's room at the first read.
  static constexpr qsizetype FirstReadBytes = qsizetype(64) << 10;

  TSocketConnection(QTcpSocket* socket, QObject* parent);
  ~TSocketConnection() override;

  // The bytes of the read that this read event tells of, without a copy: they stay in the
  // connection's buffer, which the next read reuses once nobody holds them any more.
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

 signals:
  // Bytes came into the connection's own buffer: one read event.
  void Arrived();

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
  // Reads what the network holds into the connection's buffer and tells it; false when
  // there was nothing to take (the end of the stream, an error), which Qt's own read then
  // finds and handles.
  bool ReadFromNetwork();
  QByteArray TakeArrived();

  QPointer<QTcpSocket> TcpSocket;
  // Kept from read to read and bounded: beyond what it holds, the rest waits in the socket
  // for the next turn of the event loop. It starts small, for a chat's lines, and grows while
  // reads fill it, up to ReadBytes.
  QByteArray ReadBuffer;
  qsizetype ReadRoom = FirstReadBytes;
  qsizetype ArrivedBytes = 0;
  qintptr WatchedDescriptor = -1;
  int BrokenWith = 0;
};
