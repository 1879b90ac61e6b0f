#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

// The port as the network takes it: only its low 16 bits.
quint16 NetworkPort(qint32 port);

// How a link whose peer vanished (a pulled cable, a laptop asleep: no close, no reset) is
// noticed, by TCP itself, so that no byte reaches the peer's program:
// - an idle link: after IdleSeconds of silence the system probes the peer, then every
//   ProbeIntervalSeconds, and ends the link when Probes probes in a row went unanswered:
//   60 s after the peer's last sign of life;
// - bytes sent: while some are not acknowledged, the link ends once they have gone
//   unacknowledged for UnansweredSeconds (TCP's user timeout): 30 s after a line typed into
//   a dead link. The user timeout is in force only then, since the system lets it override
//   the probe count: kept on an idle link, it would end one at the first lost probe.
// A test may lower the figures through PARLVOX_TEST_LINK_SECONDS
// ("idle,interval,probes,unanswered"); nothing else changes them.
struct TLinkWatchFigures {
  int IdleSeconds = 30;
  int ProbeIntervalSeconds = 10;
  int Probes = 3;
  int UnansweredSeconds = 30;
};
const TLinkWatchFigures& LinkWatchFigures();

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
  // Bytes handed over that the peer has not acknowledged yet, in the program or the system.
  bool HasUnacknowledgedBytes() const;
  // Whether the link died (its peer stopped answering) while bytes sent on it were not yet
  // acknowledged: lines the user typed that the peer never got.
  bool DiedWithBytesUnacknowledged() const;
  // Milliseconds since the peer last showed a sign of life (data, or the answer to a probe or
  // to sent bytes); 0 when that cannot be told.
  qint64 SilentMilliseconds() const;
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
  // The user timeout is on from a send until the peer has acknowledged every byte.
  void BoundUnacknowledgedTime();
  void CheckAcknowledgement();
  // Looks out for the connection breaking, from now until it is shut; a peer that vanishes
  // breaks it too (the link's options, TLinkWatchFigures).
  void WatchForBreak();
  // The system error with which the connection broke, or 0 when it has not broken.
  int BreakError() const { return BrokenWith; }
  // Takes the error the socket broke with, and what the peer had not acknowledged then.
  void RecordBreak(int error);
  // Bytes in the system's send queue: not sent yet, or sent and not acknowledged.
  qint64 SystemSendQueue() const;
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
  // Checks, a user timeout after the last send, whether the peer has acknowledged it all.
  QTimer AcknowledgementCheck;
  bool UserTimeoutOn = false;
  // Bytes sent that the peer had not acknowledged when the connection broke.
  qint64 UnacknowledgedAtBreak = 0;
};
