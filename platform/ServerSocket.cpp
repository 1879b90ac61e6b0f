#include "ServerSocket.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <QEvent>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <cerrno>
#include <utility>

#include "ErrorBox.h"
#include "SocketDelivery.h"
#include "SocketErrors.h"

namespace {

// The system's queue of peers that have connected and wait to be accepted, as the socket
// interface's classic listen asks for: peers beyond it try again a moment later.
constexpr int ListenBacklog = 5;

// Peers taken at one wake of the listener at the most: more than the system's queue holds,
// so that a wake empties it, and few enough that the window's own events come between
// wakes. Qt accepts in a loop for as long as peers wait, and peers arriving meanwhile join
// the queue, so without a bound a burst would be taken whole at one wake.
constexpr int PeersPerWake = 8;

// Descriptors the program keeps for its own use while peers fill the table: a window and its
// backing store (a shared-memory descriptor each, and a box may open over a dialog), a box's
// icon, the log, a settings save (the save file and its folder), the name lookup (its socket
// and the files it reads), the sound file and the audio device's sockets, pipes and event
// descriptors, libraries loaded on first use: some 30 at the same moment, doubled for what
// the toolkit and the desktop's libraries open now and then. The room is looked at before
// every accept, so queued peers need no share of it.
constexpr int DescriptorReserve = 64;

// A descriptor freed by something other than a connection of ours lets accepting resume
// this long after it stopped at the latest.
constexpr int AcceptRetryMilliseconds = 1000;

// Whether the process may still open more than `wanted` descriptors under its soft limit. It
// probes the table from the top, where free descriptors gather (the system hands out the
// lowest free one), and asks nothing of /proc, which a sandbox may hide.
bool FreeDescriptorsExceed(rlim_t wanted, rlim_t limit) {
  rlim_t free = 0;
  for (rlim_t descriptor = limit; descriptor-- > 0;) {
    if (::fcntl(static_cast<int>(descriptor), F_GETFD) == -1 && errno == EBADF && ++free > wanted)
      return true;
  }
  return false;
}

// Whether a peer may be accepted now: the program's own reserve stays free, a quarter of the
// table at most, so that a small table still serves peers.
bool RoomForPeers() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  const rlim_t reserve = std::min<rlim_t>(DescriptorReserve, limit.rlim_cur / 4);
  return FreeDescriptorsExceed(reserve, limit.rlim_cur);
}

}  // namespace

TServerSocket::TServerSocket(QObject* parent) : QObject(parent) {
  ResumeTimer.setSingleShot(true);
  ResumeTimer.setInterval(AcceptRetryMilliseconds);
  connect(&ResumeTimer, &QTimer::timeout, this, &TServerSocket::ResumeAccepting);
}

TServerSocket::~TServerSocket() {
  for (TSocketConnection* connection : AcceptedConnections) connection->Shut();
  AcceptedConnections.clear();
}

void TServerSocket::SetPort(qint32 port) {
  if (port == PortNumber) return;
  if (Active()) RaiseError(ActiveSocketChangeError);
  PortNumber = port;
}

bool TServerSocket::Active() const {
  return Listener && Listener->isListening();
}

quint16 TServerSocket::ListeningPort() const {
  return Active() ? Listener->serverPort() : 0;
}

void TServerSocket::Open() {
  if (Active()) return;
  auto* listener = new QTcpServer(this);
  listener->setListenBacklogSize(ListenBacklog);
  listener->setMaxPendingConnections(PeersPerWake);
  if (!listener->listen(QHostAddress::AnyIPv4, NetworkPort(PortNumber))) {
    const int errorNumber = SystemErrorNumber(listener->serverError());
    delete listener;
    RaiseError(SocketApiErrorText(errorNumber, QStringLiteral("bind")));
  }
  Listener = listener;
  connect(Listener, &QTcpServer::pendingConnectionAvailable, this, &TServerSocket::AcceptPending);
  // A failed accept pauses Qt's listener for good: it resumes as after a short reserve.
  connect(Listener, &QTcpServer::acceptError, this, &TServerSocket::PauseAccepting);
  // Qt takes a failed accept for a passing one and tries again at once, for as long as no
  // descriptor frees; and a program that has no descriptor left cannot draw a window or
  // write a file. Its notifier is watched, to stop accepting while the reserve is short.
  for (QSocketNotifier* notifier : Listener->findChildren<QSocketNotifier*>()) {
    if (notifier->type() == QSocketNotifier::Read) notifier->installEventFilter(this);
  }
}

bool TServerSocket::eventFilter(QObject*, QEvent* event) {
  if (event->type() != QEvent::SockAct || !Listener) return false;
  AcceptedThisWake = 0;
  if (RoomForPeers()) return false;
  PauseAccepting();
  return true;
}

void TServerSocket::PauseAccepting() {
  if (!Listener) return;
  Listener->pauseAccepting();
  AcceptPaused = true;
  ResumeTimer.start();
}

void TServerSocket::ResumeAccepting() {
  if (!std::exchange(AcceptPaused, false) || !Listener) return;
  ResumeTimer.stop();
  Listener->resumeAccepting();
}

void TServerSocket::Close() {
  CloseConnections();
  AcceptPaused = false;
  ResumeTimer.stop();
  if (Listener) {
    Listener->close();
    Listener->deleteLater();
    Listener = nullptr;
  }
}

void TServerSocket::CloseConnections() {
  while (!AcceptedConnections.empty()) CloseConnection(*AcceptedConnections.front());
}

void TServerSocket::CloseConnection(TSocketConnection& connection) {
  if (!Holds(connection)) return;
  connection.Shut();
  EndConnection(connection);
}

void TServerSocket::AcceptPending() {
  while (Listener && Listener->hasPendingConnections()) {
    Adopt(Listener->nextPendingConnection());
    ++AcceptedThisWake;
  }
  // Qt accepts the next waiting peer as soon as this returns: not when this wake has had
  // its share, nor when the reserve would be reached.
  if (Listener && (AcceptedThisWake >= PeersPerWake || !RoomForPeers())) EndWake();
}

void TServerSocket::EndWake() {
  // Qt accepts only while fewer peers than its maximum wait to be taken; at none it stops
  // and stops watching the listener.
  Listener->setMaxPendingConnections(0);
  QMetaObject::invokeMethod(this, &TServerSocket::WatchForNextWake, Qt::QueuedConnection);
}

void TServerSocket::WatchForNextWake() {
  if (!Listener) return;
  Listener->setMaxPendingConnections(PeersPerWake);
  if (AcceptPaused) return;
  // The next wake looks at the room first.
  if (RoomForPeers()) {
    Listener->resumeAccepting();
  } else {
    PauseAccepting();
  }
}

void TServerSocket::Adopt(QTcpSocket* socket) {
  const TLinks silent = SilentLinksFrom(socket->peerAddress());
  auto* connection = new TSocketConnection(socket, this);
  AcceptedConnections.push_back(connection);
  connection->WatchForBreak();
  ConnectEveryRead(*connection, connection, [this, connection] { HandleReadyRead(*connection); });
  connect(socket, &QAbstractSocket::disconnected, connection,
          [this, connection] { HandlePeerClosed(*connection); });
  connect(socket, &QAbstractSocket::errorOccurred, connection,
          [this, connection](QAbstractSocket::SocketError error) {
            HandleSocketError(*connection, error);
          });
  // Both events come before anything is read on the new connection.
  QPointer<TSocketConnection> guard(connection);
  Deliver(OnClientConnect, *connection);
  if (guard) Deliver(OnAccept, *connection);
  EndSilentLinks(silent);
  // What the peer sent with its connect is read now, not a turn of the event loop later,
  // behind whatever the loop has queued meanwhile (at start, the windows' first paint).
  if (guard && Holds(*connection)) connection->ReadFromNetwork();
}

TServerSocket::TLinks TServerSocket::SilentLinksFrom(const QHostAddress& peer) const {
  // A link alive but quiet has answered the system's first probe by then.
  const TLinkWatchFigures& figures = LinkWatchFigures();
  const qint64 probeMilliseconds =
      qint64{figures.IdleSeconds + figures.ProbeIntervalSeconds} * 1000;
  TLinks silent;
  for (TSocketConnection* connection : AcceptedConnections) {
    const QTcpSocket* old = connection->Socket();
    if (old && old->peerAddress().isEqual(peer, QHostAddress::TolerantConversion) &&
        connection->SilentMilliseconds() > probeMilliseconds) {
      silent.push_back(connection);
    }
  }
  return silent;
}

// A peer that comes again from the address of a link that no longer answers (a laptop that
// slept, a dropped network) left that link dead: lines would go into it, the oldest, until
// the system gives up on it. It ends now, as a closed one, and lines go to the new link.
void TServerSocket::EndSilentLinks(const TLinks& silent) {
  for (const QPointer<TSocketConnection>& connection : silent) {
    // The new link's handlers may have ended it already.
    if (!connection || !Holds(*connection)) continue;
    const bool linesLost = connection->HasUnacknowledgedBytes();
    RunHandler([&] { CloseConnection(*connection); });
    if (linesLost) ShowStandardErrorBox(SocketApiErrorText(ETIMEDOUT, QStringLiteral("send")));
  }
}

void TServerSocket::HandleReadyRead(TSocketConnection& connection) {
  Deliver(OnClientRead, connection);
}

bool TServerSocket::Holds(const TSocketConnection& connection) const {
  return std::find(AcceptedConnections.begin(), AcceptedConnections.end(), &connection) !=
         AcceptedConnections.end();
}

void TServerSocket::HandlePeerClosed(TSocketConnection& connection) {
  // What came before the end is still the peer's text.
  if (connection.HasBytesToRead()) HandleReadyRead(connection);
  if (!Holds(connection)) return;
  connection.Shut();
  // A broken connection tells its error first, then ends like a closed one; one that died
  // with lines the peer never got tells it as a failed send.
  if (connection.DiedWithBytesUnacknowledged()) {
    ShowStandardErrorBox(SocketApiErrorText(connection.BreakError(), QStringLiteral("send")));
  } else if (connection.BreakError() != 0) {
    ShowStandardErrorBox(AsynchronousErrorText(connection.BreakError()));
  }
  RunHandler([&] { EndConnection(connection); });
}

void TServerSocket::HandleSocketError(TSocketConnection& connection,
                                      QAbstractSocket::SocketError error) {
  // The peer's close comes as the disconnected signal, right after this one.
  if (error == QAbstractSocket::RemoteHostClosedError) return;
  const bool sending = connection.HasUnsentBytes();
  connection.Shut();
  RunHandler([&] { EndConnection(connection); });
  ShowStandardErrorBox(SocketApiErrorText(
      SystemErrorNumber(error), sending ? QStringLiteral("send") : QStringLiteral("recv")));
}

void TServerSocket::EndConnection(TSocketConnection& connection) {
  auto found = std::find(AcceptedConnections.begin(), AcceptedConnections.end(), &connection);
  if (found == AcceptedConnections.end()) return;
  AcceptedConnections.erase(found);
  connection.deleteLater();
  // Its descriptor is free now: a waiting peer can have it.
  ResumeAccepting();
  DeliverInCall(OnClientDisconnect, connection);
}
