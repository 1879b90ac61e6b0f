#include "ServerSocket.h"

#include <dirent.h>
#include <sys/resource.h>

#include <QEvent>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "ErrorBox.h"
#include "SocketDelivery.h"
#include "SocketErrors.h"

namespace {

constexpr int ListenBacklog = 64;

// Descriptors the program keeps for its own use while peers fill the table: a window and its
// backing store (a shared-memory descriptor each, and a box may open over a dialog), a box's
// icon, the log, a settings save (the save file and its folder), the name lookup (its socket
// and the files it reads), the sound file and the audio device's sockets, pipes and event
// descriptors, libraries loaded on first use: some 30 at the same moment, doubled for what
// the toolkit and the desktop's libraries open now and then.
constexpr int OwnDescriptors = 64;
// One wake of the listener accepts every peer that waits, up to the system's queue of them:
// room is kept for that many too.
constexpr int DescriptorReserve = OwnDescriptors + ListenBacklog;

// A descriptor freed by something other than a connection of ours lets accepting resume
// this long after it stopped at the latest.
constexpr int AcceptRetryMilliseconds = 1000;

// The descriptors the process may still open under its soft limit.
rlim_t FreeDescriptors() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return RLIM_INFINITY;
  DIR* open = ::opendir("/proc/self/fd");
  if (!open) return 0;
  rlim_t used = 0;
  while (const dirent* entry = ::readdir(open)) {
    char* end = nullptr;
    const unsigned long number = std::strtoul(entry->d_name, &end, 10);
    // Descriptors at or above the limit take nothing from below it.
    if (end != entry->d_name && *end == '\0' && number < limit.rlim_cur) ++used;
  }
  ::closedir(open);
  return used < limit.rlim_cur ? limit.rlim_cur - used : 0;
}

// Whether a peer may be accepted now: the program's own reserve stays free, a quarter of the
// table at most, so that a small table still serves peers.
bool RoomForPeers() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return true;
  const rlim_t reserve = std::min<rlim_t>(DescriptorReserve, limit.rlim_cur / 4);
  return FreeDescriptors() > reserve;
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
  // A full queue drops the requests of peers that connect at once, and each then waits
  // seconds before it tries again: keep room for a burst.
  listener->setListenBacklogSize(ListenBacklog);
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
  while (Listener && Listener->hasPendingConnections()) Adopt(Listener->nextPendingConnection());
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
