#pragma once

// Raw loopback peers for the tests that talk to a listener.

#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "TestFiles.h"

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

// A raw peer connected to the port on loopback; null when nothing accepts. A peer whose address
// matters comes from one of loopback's other addresses (127.0.0.2, ...), bound before it connects.
inline std::unique_ptr<QTcpSocket> ConnectRawPeer(quint16 port,
                                                  const QHostAddress& from = QHostAddress()) {
  auto peer = std::make_unique<QTcpSocket>();
  if (!from.isNull() && !peer->bind(from)) return nullptr;
  peer->connectToHost(QHostAddress::LocalHost, port);
  if (!peer->waitForConnected(5000)) return nullptr;
  return peer;
}

// Reads from the raw peer until it holds the expected number of bytes.
inline QByteArray ReadExactly(QTcpSocket& peer, qsizetype size) {
  // The copy's side needs the event loop to hand its bytes over, so wait with it running.
  QByteArray received;
  QDeadlineTimer deadline(10000);
  while (received.size() < size && !deadline.hasExpired()) {
    QTest::qWait(5);
    received += peer.readAll();
  }
  return received;
}

// A plain listener (on loopback unless told) that stands for the far side of an outgoing
// connection.
class TRawServer {
 public:
  explicit TRawServer(const QHostAddress& address = QHostAddress::LocalHost) {
    Server.listen(address, 0);
  }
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

// Lowers the soft limit of this process's open descriptors while it lives.
class TDescriptorLimit : public TLoweredLimit {
 public:
  explicit TDescriptorLimit(rlim_t descriptors) : TLoweredLimit(RLIMIT_NOFILE, descriptors) {}
};

// The soft limit of this process's open descriptors.
inline rlim_t SoftDescriptorLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  return limit.rlim_cur;
}

// The hard limit of this process's open descriptors, to which the soft one may be raised.
inline rlim_t HardDescriptorLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  return limit.rlim_max;
}

// The descriptors this process holds open now.
inline int OpenDescriptors() {
  return static_cast<int>(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size());
}

// The descriptors this process may still open under its soft limit (those at or above the
// limit take nothing from below it); the folder's own descriptor, open while it is read, is
// not counted.
inline int FreeDescriptors() {
  const rlim_t limit = SoftDescriptorLimit();
  DIR* open = ::opendir("/proc/self/fd");
  if (!open) return 0;
  int used = 0;
  while (const dirent* entry = ::readdir(open)) {
    char* end = nullptr;
    const unsigned long number = std::strtoul(entry->d_name, &end, 10);
    if (end != entry->d_name && *end == '\0' && number < limit) ++used;
  }
  ::closedir(open);
  return static_cast<int>(limit) - (used - 1);
}

// Descriptors held open (on /dev/null) for as long as it lives, standing for what else the
// program has open.
class TOpenDescriptors {
 public:
  TOpenDescriptors() = default;
  ~TOpenDescriptors() {
    for (const int descriptor : Descriptors) ::close(descriptor);
  }
  TOpenDescriptors(const TOpenDescriptors&) = delete;
  TOpenDescriptors& operator=(const TOpenDescriptors&) = delete;

  // Opens that many more; false when the table has no room for them all.
  bool Open(int count) {
    for (int i = 0; i < count; ++i) {
      const int descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (descriptor < 0) return false;
      Descriptors.push_back(descriptor);
    }
    return true;
  }
  // Opens as many as leave only `free` under the soft limit.
  bool LeaveFree(int free) { return Open(FreeDescriptors() - free); }

 private:
  std::vector<int> Descriptors;
};

// Raw peers on plain system sockets, each at a descriptor above `above`, so that they stay
// out of the way of a descriptor limit lowered later below that number.
class THighPeers {
 public:
  THighPeers(int count, int above) {
    for (int i = 0; i < count; ++i) {
      const int low = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      Descriptors.push_back(::fcntl(low, F_DUPFD_CLOEXEC, above));
      ::close(low);
    }
  }
  ~THighPeers() {
    for (const int descriptor : Descriptors) ::close(descriptor);
  }
  THighPeers(const THighPeers&) = delete;
  THighPeers& operator=(const THighPeers&) = delete;

  // Starts the peer's connection to the port on loopback, without waiting.
  void Connect(int peer, quint16 port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(Descriptors[peer], reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }
  // An orderly close of the peer.
  void Close(int peer) { ::close(std::exchange(Descriptors[peer], -1)); }
  // Drops the peer's connection without the closing handshake.
  void Reset(int peer) {
    const linger dropAtOnce{1, 0};
    ::setsockopt(Descriptors[peer], SOL_SOCKET, SO_LINGER, &dropAtOnce, sizeof dropAtOnce);
    Close(peer);
  }
  int Descriptor(int peer) const { return Descriptors[peer]; }
  // Whether the peer's connection is up, so that it takes bytes.
  bool Writable(int peer) const {
    pollfd writable{Descriptors[peer], POLLOUT, 0};
    return ::poll(&writable, 1, 0) == 1 && (writable.revents & POLLOUT) != 0;
  }

 private:
  std::vector<int> Descriptors;
};

// Counts how often a listener below the owner is woken for a peer, from now on: each
// notification of its descriptor, whether or not the listener then accepts.
class TListenerWakeups : public QObject {
 public:
  explicit TListenerWakeups(const QObject& owner) {
    for (const QTcpServer* listener : owner.findChildren<QTcpServer*>()) {
      for (QSocketNotifier* notifier : listener->findChildren<QSocketNotifier*>()) {
        if (notifier->type() == QSocketNotifier::Read) notifier->installEventFilter(this);
      }
    }
  }

  int Count() const { return Wakeups; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::SockAct) ++Wakeups;
    return false;
  }

 private:
  int Wakeups = 0;
};

// A connection reset: the peer drops the connection without the closing handshake.
inline void ResetConnection(QTcpSocket& peer) {
  const linger dropAtOnce{1, 0};
  ::setsockopt(static_cast<int>(peer.socketDescriptor()), SOL_SOCKET, SO_LINGER, &dropAtOnce,
               sizeof dropAtOnce);
  peer.abort();
}

// While it lives, the sockets that this thread makes live in a network of their own, with
// only loopback up: there no other program holds a port, so every port is free. Making one
// takes root's privilege; Made() tells whether it was made.
class TOwnNetwork {
 public:
  TOwnNetwork() {
    Home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (Home < 0) return;
    if (::unshare(CLONE_NEWNET) != 0) {
      ::close(Home);
      Home = -1;
      return;
    }
    Up = BringLoopbackUp();
  }
  ~TOwnNetwork() {
    if (Home < 0) return;
    ::setns(Home, CLONE_NEWNET);
    ::close(Home);
  }
  TOwnNetwork(const TOwnNetwork&) = delete;
  TOwnNetwork& operator=(const TOwnNetwork&) = delete;

  bool Made() const { return Home >= 0 && Up; }

 private:
  // A new network has its loopback interface down.
  static bool BringLoopbackUp() {
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(probe, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ::ioctl(probe, SIOCSIFFLAGS, &request) == 0;
    ::close(probe);
    return up;
  }

  // The network the thread came from, to go back to.
  int Home = -1;
  bool Up = false;
};
