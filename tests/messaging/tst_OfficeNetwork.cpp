// The messaging core on one host of a small office network, a peer on a second host: two
// network namespaces joined by a virtual cable (InTwoHosts.sh), faults made with nftables,
// and a name server of the test's own that answers at once, slowly, with NXDOMAIN or never.
// The link watch's figures are lowered for the run (PARLVOX_TEST_LINK_SECONDS), so that a
// dead link ends in seconds; the connect's limit is the program's own.

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "CoreOverPlainWindow.h"
#include "ProcessSetUp.h"
#include "SocketErrors.h"
#include "TestPeers.h"

namespace {

// Idle 2 s, a probe a second, three of them; sent bytes unacknowledged for 5 s.
constexpr char LoweredLinkFigures[] = "2,1,3,5";
constexpr int IdleMilliseconds = 2000;
// A live peer has answered the first probe by then.
constexpr int ProbeAnsweredMilliseconds = 3000;
// Far more than the lowered figures take, far less than the system's own.
constexpr int DeadLinkMilliseconds = 20000;

const QHostAddress ThisHost(QStringLiteral("10.27.0.1"));
const QString PeerHost = QStringLiteral("10.27.0.2");

// While it lives, the sockets this thread makes are the peer host's.
class TOnPeerHost {
 public:
  TOnPeerHost() {
    Home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const QByteArray peer = "/run/netns/" + qgetenv("PARLVOX_PEER_NETNS");
    const int network = ::open(peer.constData(), O_RDONLY | O_CLOEXEC);
    Entered = Home >= 0 && network >= 0 && ::setns(network, CLONE_NEWNET) == 0;
    if (network >= 0) ::close(network);
  }
  ~TOnPeerHost() {
    if (Entered) ::setns(Home, CLONE_NEWNET);
    if (Home >= 0) ::close(Home);
  }
  TOnPeerHost(const TOnPeerHost&) = delete;
  TOnPeerHost& operator=(const TOnPeerHost&) = delete;

 private:
  int Home = -1;
  bool Entered = false;
};

// A raw peer on the peer host, from the given address of it, connected to this host's port.
std::unique_ptr<QTcpSocket> PeerConnects(quint16 port, const QString& from = PeerHost) {
  auto peer = std::make_unique<QTcpSocket>();
  {
    const TOnPeerHost onPeer;
    // Binding makes the system's socket, in the peer host's network.
    if (!peer->bind(QHostAddress(from))) return nullptr;
  }
  peer->connectToHost(ThisHost, port);
  if (!peer->waitForConnected(5000)) return nullptr;
  return peer;
}

// A raw listener on every address of the peer host: its socket is made in that host's network.
std::unique_ptr<TRawServer> ListenOnPeerHost() {
  const TOnPeerHost onPeer;
  return std::make_unique<TRawServer>(QHostAddress::AnyIPv4);
}

enum class THost { This, Peer };

// Runs an nftables script on the host; false when nft refuses it.
bool Firewall(THost host, const QByteArray& script) {
  QStringList command{QStringLiteral("nft"), QStringLiteral("-f"), QStringLiteral("-")};
  // This process, and so what it starts, is on this host already.
  if (host == THost::Peer) {
    command = QStringList{QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"),
                          QString::fromLocal8Bit(qgetenv("PARLVOX_PEER_NETNS"))} +
              command;
  }
  QProcess nft;
  nft.start(command.takeFirst(), command);
  nft.write(script);
  nft.closeWriteChannel();
  if (!nft.waitForFinished(10000) || nft.exitCode() != 0) {
    qWarning() << "nft:" << nft.readAllStandardError();
    return false;
  }
  return true;
}

// A firewall with one rule for the host's input and one for its output.
QByteArray FirewallWith(const QByteArray& inputRule, const QByteArray& outputRule) {
  return "table inet fault {\n"
         " chain in { type filter hook input priority 0; " +
         inputRule +
         " }\n"
         " chain out { type filter hook output priority 0; " +
         outputRule + " }\n}\n";
}

// A cable pulled between the hosts for one connection, named by the port on the peer's side:
// the host drops every frame of it.
bool PullCable(THost host, quint16 peerPort) {
  const QByteArray port = QByteArray::number(peerPort);
  const QByteArray toPeer = "tcp dport " + port + " drop;";
  const QByteArray fromPeer = "tcp sport " + port + " drop;";
  return host == THost::Peer ? Firewall(host, FirewallWith(toPeer, fromPeer))
                             : Firewall(host, FirewallWith(fromPeer, toPeer));
}

// The longest time the event loop did not run while it lives: how long the window was held.
class THeldWindow {
 public:
  THeldWindow() {
    Clock.start();
    Beat.setInterval(10);
    QObject::connect(&Beat, &QTimer::timeout, &Beat,
                     [this] { Longest = std::max(Longest, Clock.restart()); });
    Beat.start();
  }
  // Up to now: the hold may not have ended with a beat yet.
  qint64 LongestMilliseconds() const { return std::max(Longest, Clock.elapsed()); }

 private:
  QElapsedTimer Clock;
  QTimer Beat;
  qint64 Longest = 0;
};

// The connection's own figures from the system: since data and since any answer came.
tcp_info LinkInfo(const TSocketConnection& connection) {
  tcp_info info{};
  socklen_t size = sizeof info;
  getsockopt(static_cast<int>(connection.Socket()->socketDescriptor()), IPPROTO_TCP, TCP_INFO,
             &info, &size);
  return info;
}

}  // namespace

Q_DECLARE_METATYPE(THost)

class TOfficeNetworkTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    const QByteArray unavailable = qgetenv("PARLVOX_TWO_HOSTS_UNAVAILABLE");
    if (!unavailable.isEmpty()) {
      QSKIP(qPrintable("no two hosts in network namespaces: " + unavailable));
    }
    QVERIFY2(qEnvironmentVariableIsSet("PARLVOX_PEER_NETNS"), "run through InTwoHosts.sh");
    qputenv("PARLVOX_TEST_LINK_SECONDS", LoweredLinkFigures);
    // As the program does before anything else.
    SetUpProcess();
  }

  void init() { Dir = std::make_unique<QTemporaryDir>(); }
  void cleanup() {
    Firewall(THost::This, "flush ruleset\n");
    Firewall(THost::Peer, "flush ruleset\n");
  }

  // An idle link is probed, and the probes are answered by the peer's system: its program
  // reads no byte, and the link stays up.
  void ProbesReachNoProgram() {
    TCoreOverPlainWindow copy(Dir->path());
    copy.Listen();
    auto peer = PeerConnects(copy.Port());
    QVERIFY(peer);
    QTRY_COMPARE(copy.Control.ServerSocket.Connections().size(), size_t{1});
    const TSocketConnection& link = *copy.Control.ServerSocket.Connections().front();
    // An answer came after the last data: the peer's system answered a probe.
    QTRY_VERIFY_WITH_TIMEOUT(
        LinkInfo(link).tcpi_last_data_recv > IdleMilliseconds &&
            LinkInfo(link).tcpi_last_ack_recv + 500 < LinkInfo(link).tcpi_last_data_recv,
        DeadLinkMilliseconds);
    QCOMPARE(peer->bytesAvailable(), 0);
    QCOMPARE(peer->state(), QAbstractSocket::ConnectedState);
    QVERIFY(copy.Control.Connected);
  }

  // The cable pulled mid-conversation, with the copy on either end of the link, idle or with
  // a line typed into the dead link: the link ends by itself, through the error of a break
  // (or of a failed send, when the line never reached the peer) and the disconnect.
  void DeadLinkEnds_data() {
    QTest::addColumn<bool>("listening");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<THost>("pulledAt");
    QTest::addColumn<QStringList>("boxes");
    const QString timedOut = ErrorBoxText(AsynchronousErrorText(ETIMEDOUT));
    const QString sendFailed = ErrorBoxText(SocketApiErrorText(ETIMEDOUT, QStringLiteral("send")));
    QTest::newRow("listening, idle") << true << false << THost::Peer << QStringList{timedOut};
    QTest::newRow("listening, a line typed")
        << true << true << THost::Peer << QStringList{sendFailed};
    QTest::newRow("listening, idle, dropped on this host")
        << true << false << THost::This << QStringList{timedOut};
    // The outgoing socket's error handler takes a break: its panel tells.
    QTest::newRow("connected out, idle") << false << false << THost::Peer << QStringList{};
    QTest::newRow("connected out, a line typed")
        << false << true << THost::Peer << QStringList{sendFailed};
    QTest::newRow("connected out, a line typed, dropped on this host")
        << false << true << THost::This << QStringList{sendFailed};
  }
  void DeadLinkEnds() {
    QFETCH(bool, listening);
    QFETCH(bool, typed);
    QFETCH(THost, pulledAt);
    QFETCH(QStringList, boxes);
    TBoxRecorder recorded;
    TCoreOverPlainWindow copy(Dir->path());
    copy.Listen();
    const auto far = ListenOnPeerHost();
    std::unique_ptr<QTcpSocket> peer;
    if (listening) {
      peer = PeerConnects(copy.Port());
    } else {
      copy.Control.ClientSocket.SetPort(far->Port());
      copy.Window.ComputerToPick = PeerHost.toLatin1();
      copy.Control.FileConnectItemClick();
      peer = far->NextPeer();
    }
    QVERIFY(peer);
    QTRY_VERIFY(copy.Control.Connected);
    copy.Type("hello");
    QVERIFY(!ReadExactly(*peer, 10).isEmpty());
    QVERIFY(PullCable(pulledAt, peer->localPort()));

    QElapsedTimer clock;
    clock.start();
    if (typed) copy.Type("into the void");
    QTRY_VERIFY_WITH_TIMEOUT(!copy.Control.Connected, DeadLinkMilliseconds);
    qInfo("the dead link ended after %lld ms", static_cast<long long>(clock.elapsed()));
    QCOMPARE(copy.Window.Panel(TStatusPanel::Connection), NotConnectedText);
    QVERIFY(!copy.Control.ServerSide);
    QCOMPARE(recorded.Texts(), boxes);
  }

  // A peer whose link died (a laptop that slept) connects again from its address: what the
  // listening user types goes to the new link, and the dead one ends as closed.
  void ReconnectAfterADeadLink_data() {
    QTest::addColumn<bool>("typedIntoDeadLink");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("nothing typed meanwhile") << false << QStringList{};
    QTest::newRow("a line typed into the dead link")
        << true << QStringList{ErrorBoxText(SocketApiErrorText(ETIMEDOUT, QStringLiteral("send")))};
  }
  void ReconnectAfterADeadLink() {
    QFETCH(bool, typedIntoDeadLink);
    QFETCH(QStringList, boxes);
    TBoxRecorder recorded;
    TCoreOverPlainWindow copy(Dir->path());
    copy.Listen();
    auto asleep = PeerConnects(copy.Port());
    QVERIFY(asleep);
    QTRY_VERIFY(copy.Control.ServerSide);
    asleep->write("Bob: hi");
    QTRY_COMPARE(copy.Window.Lines.size(), qsizetype{1});
    QVERIFY(PullCable(THost::Peer, asleep->localPort()));
    if (typedIntoDeadLink) copy.Type("lost");
    // Silent past the probe's answer; the system may end it first, which ends the same way.
    const QPointer<TSocketConnection> dead = copy.Control.ServerSocket.Connections().front();
    QTRY_VERIFY_WITH_TIMEOUT(!dead || dead->SilentMilliseconds() > ProbeAnsweredMilliseconds,
                             DeadLinkMilliseconds);

    auto awake = PeerConnects(copy.Port());
    QVERIFY(awake);
    const auto& links = copy.Control.ServerSocket.Connections();
    QTRY_VERIFY_WITH_TIMEOUT(
        links.size() == 1 && links.front()->Socket()->peerPort() == awake->localPort(),
        DeadLinkMilliseconds);
    QCOMPARE(copy.Window.Panel(TStatusPanel::Connection), "Connected to: " + PeerHost);
    QVERIFY(copy.Control.Connected && copy.Control.ServerSide);
    copy.Type("welcome back");
    QCOMPARE(ReadExactly(*awake, 17), QByteArray("Ann: welcome back"));
    QCOMPARE(recorded.Texts(), boxes);
  }

  // A link to a live peer that is only quiet is not taken for dead by a second connection.
  void QuietLinkStaysWhenAnotherComes() {
    TCoreOverPlainWindow copy(Dir->path());
    copy.Listen();
    auto first = PeerConnects(copy.Port());
    QVERIFY(first);
    QTRY_VERIFY(copy.Control.ServerSide);
    const TSocketConnection& quiet = *copy.Control.ServerSocket.Connections().front();
    QTRY_VERIFY_WITH_TIMEOUT(
        LinkInfo(quiet).tcpi_last_data_recv > ProbeAnsweredMilliseconds + IdleMilliseconds,
        DeadLinkMilliseconds);
    auto second = PeerConnects(copy.Port());
    QVERIFY(second);
    QTRY_COMPARE(copy.Control.ServerSocket.Connections().size(), size_t{2});
    QVERIFY(copy.Control.Connected && copy.Control.ServerSide);
    copy.Type("still you");
    QCOMPARE(ReadExactly(*first, 14), QByteArray("Ann: still you"));
  }

  // Connecting out to a host whose firewall rejects, or drops, the connect: the usual error
  // text, at once or after the connect's stated limit; a second press while the attempt
  // waits keeps it.
  void ConnectThroughAFirewall_data() {
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<int>("atLeastMilliseconds");
    QTest::newRow("rejecting") << QByteArray("reject with tcp reset;") << 0;
    QTest::newRow("dropping") << QByteArray("drop;") << TClientSocket::ConnectSeconds * 1000;
  }
  void ConnectThroughAFirewall() {
    QFETCH(QByteArray, rule);
    QFETCH(int, atLeastMilliseconds);
    TBoxRecorder recorded;
    TCoreOverPlainWindow copy(Dir->path());
    const auto far = ListenOnPeerHost();
    const QByteArray port = QByteArray::number(far->Port());
    QVERIFY(Firewall(THost::Peer, FirewallWith("tcp dport " + port + " " + rule, "")));
    copy.Control.ClientSocket.SetPort(far->Port());
    copy.Window.ComputerToPick = PeerHost.toLatin1();
    QElapsedTimer clock;
    clock.start();
    copy.Control.FileConnectItemClick();
    const TSocketConnection* attempt = copy.Control.ClientSocket.Connection();
    copy.Control.FileConnectItemClick();
    QCOMPARE(copy.Control.ClientSocket.Connection(), attempt);

    const QString error = "Error connecting to : " + PeerHost;
    QTRY_COMPARE_WITH_TIMEOUT(copy.Window.Panel(TStatusPanel::Connection), error,
                              TClientSocket::ConnectSeconds * 2000);
    qInfo("the connect failed after %lld ms", static_cast<long long>(clock.elapsed()));
    QVERIFY(clock.elapsed() >= atLeastMilliseconds);
    QVERIFY(!copy.Control.ClientSocket.Pending() && !copy.Control.Connected);
    QCOMPARE(recorded.Texts(), QStringList{});
  }

  // Connecting by name through the name server: a slow one still connects, since the forward
  // lookup runs without holding the window; a name that does not resolve ends as not
  // connected.
  void ConnectByName_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("panel");
    const QString connected = QStringLiteral("Connected to: quick.office");
    QTest::newRow("answered at once") << QByteArray("quick.office") << connected;
    QTest::newRow("answered after 1.5 s") << QByteArray("slow.office") << connected;
    QTest::newRow("answered after 3 s") << QByteArray("slower.office") << connected;
    QTest::newRow("NXDOMAIN") << QByteArray("missing.office") << NotConnectedText;
    QTest::newRow("never answered") << QByteArray("silent.office") << NotConnectedText;
  }
  void ConnectByName() {
    QFETCH(QByteArray, name);
    QFETCH(QString, panel);
    TBoxRecorder recorded;
    TCoreOverPlainWindow copy(Dir->path());
    const auto far = ListenOnPeerHost();
    copy.Control.ClientSocket.SetPort(far->Port());
    copy.Window.ComputerToPick = name;
    const THeldWindow held;
    QElapsedTimer clock;
    clock.start();
    copy.Control.FileConnectItemClick();
    // The panel reads the error first when the lookup fails, then "Not connected.".
    QTRY_VERIFY_WITH_TIMEOUT(!copy.Control.ClientSocket.Pending(), 30000);
    QTRY_COMPARE(copy.Window.Panel(TStatusPanel::Connection), panel);
    qInfo("%s: %s after %lld ms, the window held at most %lld ms", name.constData(),
          qPrintable(panel), static_cast<long long>(clock.elapsed()),
          static_cast<long long>(held.LongestMilliseconds()));
    QVERIFY(held.LongestMilliseconds() < 1000);
    QCOMPARE(recorded.Texts(), QStringList{});
  }

  // The peer's name by a reverse lookup when connected out by address: it holds the window,
  // so a name server gets one quick try: a slow or silent one leaves the name blank after
  // about a second, not the resolver's ten.
  void PeerNameByAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
    QTest::newRow("answered at once")
        << QStringLiteral("10.27.0.2") << QStringLiteral("quick.office");
    QTest::newRow("answered after 1.5 s") << QStringLiteral("10.27.0.3") << QString();
    QTest::newRow("answered after 3 s") << QStringLiteral("10.27.0.4") << QString();
    QTest::newRow("NXDOMAIN") << QStringLiteral("10.27.0.5") << QString();
    QTest::newRow("never answered") << QStringLiteral("10.27.0.6") << QString();
  }
  void PeerNameByAddress() {
    QFETCH(QString, address);
    QFETCH(QString, name);
    TCoreOverPlainWindow copy(Dir->path());
    const auto far = ListenOnPeerHost();
    copy.Control.ClientSocket.SetPort(far->Port());
    copy.Window.ComputerToPick = address.toLatin1();
    const THeldWindow held;
    copy.Control.FileConnectItemClick();
    QTRY_VERIFY(copy.Control.Connected);
    qInfo("%s: \"%s\", the window held at most %lld ms", qPrintable(address), qPrintable(name),
          static_cast<long long>(held.LongestMilliseconds()));
    QCOMPARE(copy.Window.Panel(TStatusPanel::Connection), "Connected to: " + name);
    QVERIFY(held.LongestMilliseconds() < 2500);
  }

 private:
  std::unique_ptr<QTemporaryDir> Dir;
};

QTEST_GUILESS_MAIN(TOfficeNetworkTest)
#include "tst_OfficeNetwork.moc"
