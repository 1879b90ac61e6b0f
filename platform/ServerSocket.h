#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

#include "SocketConnection.h"

class QHostAddress;
class QTcpServer;

// The listening socket: accepts every peer on Port, on all local IPv4 addresses. A peer that
// connects from the address of an accepted link that left the link watch's first probe
// unanswered (silent for its idle time and one probe interval, TLinkWatchFigures) ends that
// link, as closed, after its own accept.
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

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PauseAccepting();
  void ResumeAccepting();
  void AcceptPending();
  // Stops Qt's accepting for the rest of this wake of the listener, till the next turn of the
  // event loop.
  void EndWake();
  void WatchForNextWake();
  void Adopt(QTcpSocket* socket);
  using TLinks = std::vector<QPointer<TSocketConnection>>;
  TLinks SilentLinksFrom(const QHostAddress& peer) const;
  void EndSilentLinks(const TLinks& silent);
  void HandleReadyRead(TSocketConnection& connection);
  bool Holds(const TSocketConnection& connection) const;
  void HandlePeerClosed(TSocketConnection& connection);
  void HandleSocketError(TSocketConnection& connection, QAbstractSocket::SocketError error);
  // Takes the connection out of the list and runs its client-disconnect event.
  void EndConnection(TSocketConnection& connection);

  qint32 PortNumber = 1024;
  QTcpServer* Listener = nullptr;
  std::vector<TSocketConnection*> AcceptedConnections;
  bool AcceptPaused = false;
  int AcceptedThisWake = 0;
  QTimer ResumeTimer;
};
