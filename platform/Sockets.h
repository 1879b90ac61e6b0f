#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <vector>

class QTcpServer;

// Non-blocking TCP socket components over Qt Network, with the event contract that the
// connection control of the main window is written against:
//
// - Events caused by the network arrive one at a time from the event loop; events caused by
//   a call of the program (a close, an open with an empty host) run inside that call.
// - Every read from the network is one read event, also while a handler of the same
//   connection has a box open; bytes that came before the connection ended are still read.
// - Each event from the event loop runs inside RunHandler, so an error raised by a handler
//   ends that handler and is shown in the standard error box.
// - Sending never drops bytes: what the network does not take at once is written as soon as
//   it can be.
// - A connection that breaks (a reset by the peer) reports its error and then ends like a
//   closed one. Qt reads a reset as the end of the stream, so the socket's pending error is
//   taken when its notification comes, before Qt reads.

// What an error event is about.
enum class TErrorEvent { General, Send, Receive, Connect, Disconnect, Accept, Lookup };

// The texts that the socket layer itself raises or shows.
QString SocketApiErrorText(int errorNumber, const QString& api);  // "Windows socket error: ..."
inline const char* const ActiveSocketChangeError = "Can't change value while socket is active";

// Looks the IPv4 address up in the name service and waits for the answer. Empty when the
// address has no name.
QByteArray ReverseLookup(const QString& dottedAddress);

// Bounds each query of the name service to one try of a second per name server, so that one
// that does not answer holds a lookup (and the window, for the reverse one) that long, not
// the resolver's two tries of five seconds. To be called at start, before any thread runs or
// anything is looked up.
void BoundNameLookups();

// Raises the soft limit of open descriptors to the hard limit: every peer holds one.
void RaiseDescriptorLimit();

// Gives the connections shut with bytes still to send at most this long, with the event
// loop running, to hand them to the network; those that cannot are reset, so that their
// peers see the loss.
void FinishShutConnections(int milliseconds);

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

  // Closes the connection without any event: what is waiting to be sent still goes out
  // unless the peer stops reading; a connection that cannot send it within 10 seconds is
  // reset.
  void Shut();
  bool IsOpen() const;
  // Bytes received that nobody has read yet.
  bool HasBytesToRead() const;
  // Bytes handed over that the network has not taken yet: an error now belongs to a send.
  bool HasUnsentBytes() const;
  QTcpSocket* Socket() const { return TcpSocket; }

  // Looks out for the connection breaking, from now until it is shut.
  void WatchForBreak();
  // The system error with which the connection broke, or 0 when it has not broken.
  int BreakError() const { return BrokenWith; }
  void SetBreakError(int errorNumber) { BrokenWith = errorNumber; }

 private:
  QPointer<QTcpSocket> TcpSocket;
  qintptr WatchedDescriptor = -1;
  int BrokenWith = 0;
};

// The outgoing socket: one connection at a time, to Host on Port.
class TClientSocket : public QObject {
  Q_OBJECT

 public:
  using TEvent = std::function<void(TSocketConnection&)>;
  using TErrorHandler = std::function<void(TSocketConnection&, TErrorEvent, int& errorCode)>;

  explicit TClientSocket(QObject* parent = nullptr);
  ~TClientSocket() override;

  TEvent OnConnect;
  TEvent OnDisconnect;
  TEvent OnRead;
  // The handler may set the code to 0 to say it has dealt with the error; otherwise the
  // socket layer shows it in an error box.
  TErrorHandler OnError;

  const QByteArray& Host() const { return HostText; }
  // Refused with "Can't change value while socket is active" when connected, unless the new
  // text equals the old one without regard to case.
  void SetHost(const QByteArray& host);
  qint32 Port() const { return PortNumber; }
  void SetPort(qint32 port);

  // Connected: from the connect event to the disconnect event.
  bool Active() const { return State == TState::Active; }
  bool Pending() const { return State == TState::Pending; }

  // Looks the host up and connects, without blocking. An attempt still pending is dropped.
  void Open();
  // Closes an established connection; its disconnect event runs before Close returns.
  // Does nothing unless connected, so a pending attempt goes on.
  void Close();
  // Sends on the established connection; takes nothing while not connected.
  void SendText(const QByteArray& text);

  // The connection of the current attempt, or null when idle.
  TSocketConnection* Connection() const { return Current; }

 private:
  enum class TState { Idle, Pending, Active };

  void StartAttempt();
  void DropAttempt();
  void HandleConnected();
  void HandleDisconnected();
  void HandleSocketError(int socketError);
  void HandleReadyRead();
  void ReportError(TSocketConnection& connection, TErrorEvent event, int errorNumber);

  QByteArray HostText;
  qint32 PortNumber = 1024;
  TState State = TState::Idle;
  TSocketConnection* Current = nullptr;
};

// The listening socket: accepts every peer on Port, on all local IPv4 addresses.
class TServerSocket : public QObject {
  Q_OBJECT

 public:
  using TEvent = std::function<void(TSocketConnection&)>;

  explicit TServerSocket(QObject* parent = nullptr);
  ~TServerSocket() override;

  TEvent OnClientConnect;
  TEvent OnAccept;
  TEvent OnClientDisconnect;
  TEvent OnClientRead;

  qint32 Port() const { return PortNumber; }
  // Refused with "Can't change value while socket is active" while listening.
  void SetPort(qint32 port);
  bool Active() const;
  // The port actually listened on; differs from Port() only when Port() is 0.
  quint16 ListeningPort() const;

  // Starts listening; a failure raises "Windows socket error: ..., on API 'bind'".
  void Open();
  // Ends every accepted connection, each with its client-disconnect event, then stops
  // listening.
  void Close();
  // Ends every accepted connection, each with its client-disconnect event; keeps listening.
  void CloseConnections();
  // Ends one accepted connection; its client-disconnect event runs before this returns.
  void CloseConnection(TSocketConnection& connection);

  // The accepted connections that are still open, oldest first.
  const std::vector<TSocketConnection*>& Connections() const { return AcceptedConnections; }

  // While the descriptors free run short of the program's reserve (for its windows, files
  // and lookups), accepting waits until one of the connections ends, and a second at the
  // most: peers wait in the system's queue meanwhile.
  bool WaitingForDescriptor() const { return AcceptPaused; }
  // How often the listener has been woken for a peer: it must not spin while it waits.
  int ListenerWakeups() const { return Wakeups; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PauseAccepting();
  void ResumeAccepting();
  void AcceptPending();
  void Adopt(QTcpSocket* socket);
  void HandleReadyRead(TSocketConnection& connection);
  bool Holds(const TSocketConnection& connection) const;
  void HandlePeerClosed(TSocketConnection& connection);
  void HandleSocketError(TSocketConnection& connection, int socketError);
  // Takes the connection out of the list and runs its client-disconnect event.
  void EndConnection(TSocketConnection& connection);

  qint32 PortNumber = 1024;
  QTcpServer* Listener = nullptr;
  std::vector<TSocketConnection*> AcceptedConnections;
  bool AcceptPaused = false;
  int Wakeups = 0;
  QTimer ResumeTimer;
};
