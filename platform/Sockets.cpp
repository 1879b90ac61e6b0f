#include "Sockets.h"

#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QHostAddress>
#include <QMetaObject>
#include <QSet>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "CodePage.h"
#include "ErrorBox.h"

namespace {

// A closed connection still gets this long to hand its last bytes to a slow peer.
constexpr int LingerMilliseconds = 10000;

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

// The system error number behind what Qt reports, so that texts name the system's error.
int SystemErrorNumber(QAbstractSocket::SocketError error) {
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
      return ECONNREFUSED;
    case QAbstractSocket::RemoteHostClosedError:
      return ECONNRESET;
    case QAbstractSocket::SocketAccessError:
      return EACCES;
    case QAbstractSocket::SocketResourceError:
      return EMFILE;
    case QAbstractSocket::SocketTimeoutError:
      return ETIMEDOUT;
    case QAbstractSocket::NetworkError:
      return ENETUNREACH;
    case QAbstractSocket::AddressInUseError:
      return EADDRINUSE;
    case QAbstractSocket::SocketAddressNotAvailableError:
      return EADDRNOTAVAIL;
    case QAbstractSocket::UnsupportedSocketOperationError:
      return EOPNOTSUPP;
    case QAbstractSocket::HostNotFoundError:
      return EHOSTUNREACH;
    default:
      return EIO;
  }
}

QString AsynchronousErrorText(int errorNumber) {
  return QStringLiteral("Asynchronous socket error %1").arg(errorNumber);
}

quint16 NetworkPort(qint32 port) {
  return static_cast<quint16>(static_cast<quint32>(port));
}

// Runs a handler that may be unset, as an event from the event loop.
template <typename THandler, typename... TArgs>
void Deliver(const THandler& handler, TArgs&&... args) {
  if (!handler) return;
  RunHandler([&] { handler(std::forward<TArgs>(args)...); });
}

// The same, for an event that runs inside a call of the program: its errors end that call.
template <typename THandler, typename... TArgs>
void DeliverInCall(const THandler& handler, TArgs&&... args) {
  if (handler) handler(std::forward<TArgs>(args)...);
}

// Qt says readyRead only once while a read handler runs, so that the texts that arrive while
// it has a box open would come as one when it returns. channelReadyRead comes for every
// read from the network, also then: each read is one received text.
template <typename TContext, typename TSlot>
void ConnectEveryRead(QTcpSocket* socket, TContext* context, TSlot slot) {
  QObject::connect(socket, &QIODevice::channelReadyRead, context, [slot](int) { slot(); });
}

// Qt reads a connection reset as the end of the stream and closes the socket at once, so
// nobody could tell a reset from a close. The reset stays pending on the socket until its
// next notification, though: this watch takes it there, just before Qt reads.
class TBreakWatch : public QObject {
 public:
  static TBreakWatch& Instance() {
    static TBreakWatch* watch = [] {
      auto* created = new TBreakWatch(QCoreApplication::instance());
      QCoreApplication::instance()->installEventFilter(created);
      return created;
    }();
    return *watch;
  }

  void Watch(qintptr descriptor, TSocketConnection* connection) {
    Connections.insert(descriptor, connection);
  }
  void Unwatch(qintptr descriptor) { Connections.remove(descriptor); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::SockAct || Connections.isEmpty()) return false;
    const auto* notifier = qobject_cast<QSocketNotifier*>(watched);
    if (!notifier) return false;
    const QPointer<TSocketConnection> connection = Connections.value(notifier->socket());
    if (!connection || connection->BreakError() != 0) return false;
    int pending = 0;
    socklen_t size = sizeof pending;
    const int descriptor = static_cast<int>(notifier->socket());
    if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &pending, &size) == 0 && pending != 0) {
      connection->SetBreakError(pending);
    }
    return false;
  }

 private:
  using QObject::QObject;
  QHash<qintptr, QPointer<TSocketConnection>> Connections;
};

}  // namespace

QString SocketApiErrorText(int errorNumber, const QString& api) {
  return QStringLiteral("Windows socket error: %1 (%2), on API '%3'")
      .arg(QString::fromLocal8Bit(std::strerror(errorNumber)))
      .arg(errorNumber)
      .arg(api);
}

QByteArray ReverseLookup(const QString& dottedAddress) {
  QHostAddress address(dottedAddress);
  bool isIpv4 = false;
  const quint32 ipv4 = address.toIPv4Address(&isIpv4);
  if (!isIpv4) return {};
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_addr.s_addr = htonl(ipv4);
  char name[NI_MAXHOST] = {};
  const int result = getnameinfo(reinterpret_cast<const sockaddr*>(&socketAddress),
                                 sizeof socketAddress, name, sizeof name, nullptr, 0, NI_NAMEREQD);
  if (result != 0) return {};
  return QByteArray(name);
}

void BoundNameLookups() {
  // Options later in the list win: the user's own stay, and these bound them.
  QByteArray options = qgetenv("RES_OPTIONS");
  if (!options.isEmpty()) options += ' ';
  qputenv("RES_OPTIONS", options + "timeout:1 attempts:1");
}

void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

namespace {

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

// ---------------------------------------------------------------------------------------

TSocketConnection::TSocketConnection(QTcpSocket* socket, QObject* parent)
    : QObject(parent), TcpSocket(socket) {
  socket->setParent(this);
}

TSocketConnection::~TSocketConnection() {
  if (WatchedDescriptor >= 0) TBreakWatch::Instance().Unwatch(WatchedDescriptor);
  // A socket still handing over its last bytes outlives its connection object.
  if (TcpSocket && TcpSocket->parent() == this) TcpSocket->abort();
}

QByteArray TSocketConnection::ReceiveText() {
  if (!TcpSocket) return {};
  return TcpSocket->read(TcpSocket->bytesAvailable());
}

void TSocketConnection::SendText(const QByteArray& text) {
  if (!TcpSocket || TcpSocket->state() != QAbstractSocket::ConnectedState) return;
  TcpSocket->write(text);
  // The line leaves now, not after the window has repainted; what the socket does not take
  // stays buffered and goes as soon as it can.
  TcpSocket->flush();
}

QString TSocketConnection::RemoteAddress() const {
  if (!TcpSocket) return {};
  QHostAddress address = TcpSocket->peerAddress();
  bool isIpv4 = false;
  const quint32 ipv4 = address.toIPv4Address(&isIpv4);
  return isIpv4 ? QHostAddress(ipv4).toString() : address.toString();
}

QByteArray TSocketConnection::RemoteHost() const {
  return ReverseLookup(RemoteAddress());
}

bool TSocketConnection::HasBytesToRead() const {
  return TcpSocket && TcpSocket->bytesAvailable() > 0;
}

bool TSocketConnection::HasUnsentBytes() const {
  return TcpSocket && TcpSocket->bytesToWrite() > 0;
}

bool TSocketConnection::IsOpen() const {
  return TcpSocket && TcpSocket->state() == QAbstractSocket::ConnectedState;
}

void TSocketConnection::WatchForBreak() {
  if (!TcpSocket || !QCoreApplication::instance()) return;
  WatchedDescriptor = TcpSocket->socketDescriptor();
  if (WatchedDescriptor >= 0) TBreakWatch::Instance().Watch(WatchedDescriptor, this);
}

void TSocketConnection::Shut() {
  if (WatchedDescriptor >= 0) TBreakWatch::Instance().Unwatch(std::exchange(WatchedDescriptor, -1));
  if (!TcpSocket) return;
  QTcpSocket* socket = TcpSocket;
  TcpSocket = nullptr;
  socket->disconnect();
  if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() == 0) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  // Let the bytes already handed over reach the peer, then go.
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

// ---------------------------------------------------------------------------------------

TClientSocket::TClientSocket(QObject* parent) : QObject(parent) {}

TClientSocket::~TClientSocket() {
  DropAttempt();
}

void TClientSocket::SetHost(const QByteArray& host) {
  if (FromCodePage(host).compare(FromCodePage(HostText), Qt::CaseInsensitive) == 0) return;
  if (Active()) RaiseError(ActiveSocketChangeError);
  HostText = host;
}

void TClientSocket::SetPort(qint32 port) {
  if (port == PortNumber) return;
  if (Active()) RaiseError(ActiveSocketChangeError);
  PortNumber = port;
}

void TClientSocket::Open() {
  if (Active()) return;
  DropAttempt();
  StartAttempt();
}

void TClientSocket::StartAttempt() {
  auto* socket = new QTcpSocket;
  Current = new TSocketConnection(socket, this);
  State = TState::Pending;
  if (HostText.isEmpty()) {
    // Nothing to look up: the failure belongs to this call.
    TSocketConnection& connection = *Current;
    int errorNumber = EHOSTUNREACH;
    State = TState::Idle;
    DeliverInCall(OnError, connection, TErrorEvent::Lookup, errorNumber);
    DropAttempt();
    DeliverInCall(OnDisconnect, connection);
    if (errorNumber != 0) RaiseError(AsynchronousErrorText(errorNumber));
    return;
  }
  connect(socket, &QAbstractSocket::connected, this, &TClientSocket::HandleConnected);
  connect(socket, &QAbstractSocket::disconnected, this, &TClientSocket::HandleDisconnected);
  connect(socket, &QAbstractSocket::errorOccurred, this,
          [this](QAbstractSocket::SocketError error) { HandleSocketError(error); });
  ConnectEveryRead(socket, this, [this] { HandleReadyRead(); });
  socket->connectToHost(FromCodePage(HostText), NetworkPort(PortNumber), QIODevice::ReadWrite,
                        QAbstractSocket::IPv4Protocol);
}

void TClientSocket::DropAttempt() {
  if (!Current) return;
  TSocketConnection* connection = std::exchange(Current, nullptr);
  State = TState::Idle;
  connection->Shut();
  connection->deleteLater();
}

void TClientSocket::Close() {
  if (!Active()) return;
  TSocketConnection& connection = *Current;
  DropAttempt();
  DeliverInCall(OnDisconnect, connection);
}

void TClientSocket::SendText(const QByteArray& text) {
  if (Active()) Current->SendText(text);
}

void TClientSocket::HandleConnected() {
  State = TState::Active;
  Current->WatchForBreak();
  Deliver(OnConnect, *Current);
}

void TClientSocket::HandleDisconnected() {
  if (!Active()) return;
  TSocketConnection& connection = *Current;
  // What came before the end is still the peer's text.
  if (connection.HasBytesToRead()) Deliver(OnRead, connection);
  if (&connection != Current) return;
  DropAttempt();
  // A broken connection tells its error first, then ends like a closed one.
  if (connection.BreakError() != 0) {
    ReportError(connection, TErrorEvent::Disconnect, connection.BreakError());
  }
  Deliver(OnDisconnect, connection);
}

void TClientSocket::HandleReadyRead() {
  if (Active()) Deliver(OnRead, *Current);
}

void TClientSocket::HandleSocketError(int socketError) {
  if (!Current) return;
  const auto error = static_cast<QAbstractSocket::SocketError>(socketError);
  TSocketConnection& connection = *Current;
  if (State == TState::Pending) {
    // A failed lookup ends with a disconnect; a failed connect ends with the error alone.
    const bool lookupFailed = error == QAbstractSocket::HostNotFoundError;
    DropAttempt();
    ReportError(connection, lookupFailed ? TErrorEvent::Lookup : TErrorEvent::Connect,
                SystemErrorNumber(error));
    if (lookupFailed) Deliver(OnDisconnect, connection);
    return;
  }
  if (!Active()) return;
  // The peer's close comes as the disconnected signal, right after this one.
  if (error == QAbstractSocket::RemoteHostClosedError) return;
  const bool sending = connection.HasUnsentBytes();
  DropAttempt();
  ReportError(connection, sending ? TErrorEvent::Send : TErrorEvent::Receive,
              SystemErrorNumber(error));
  Deliver(OnDisconnect, connection);
}

void TClientSocket::ReportError(TSocketConnection& connection, TErrorEvent event, int errorNumber) {
  RunHandler([&] {
    int code = errorNumber;
    if (OnError) OnError(connection, event, code);
    if (code != 0) RaiseError(AsynchronousErrorText(code));
  });
}

// ---------------------------------------------------------------------------------------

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
  ++Wakeups;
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
  auto* connection = new TSocketConnection(socket, this);
  AcceptedConnections.push_back(connection);
  connection->WatchForBreak();
  ConnectEveryRead(socket, connection, [this, connection] { HandleReadyRead(*connection); });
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
  // A broken connection tells its error first, then ends like a closed one.
  if (connection.BreakError() != 0) {
    ShowStandardErrorBox(AsynchronousErrorText(connection.BreakError()));
  }
  RunHandler([&] { EndConnection(connection); });
}

void TServerSocket::HandleSocketError(TSocketConnection& connection, int socketError) {
  const auto error = static_cast<QAbstractSocket::SocketError>(socketError);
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
