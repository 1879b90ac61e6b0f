// The socket components' event contract, over real loopback sockets with raw peers.

#include <netinet/in.h>
#include <resolv.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <memory>

#include "ErrorBox.h"
#include "ModalSeam.h"
#include "ProcessSetUp.h"
#include "Sockets.h"
#include "TestBoxes.h"
#include "TestErrors.h"
#include "TestPeers.h"

namespace {

// Every event of both components, in the order they came.
struct TEventLog {
  QStringList Events;
  void Watch(TClientSocket& socket) {
    socket.OnConnect = [this](TSocketConnection&) { Events << "connect"; };
    socket.OnDisconnect = [this](TSocketConnection&) { Events << "disconnect"; };
    socket.OnRead = [this](TSocketConnection& connection) {
      Events << "read " + QString::fromLatin1(connection.ReceiveText());
    };
    socket.OnError = [this](TSocketConnection&, TErrorEvent event, int& code) {
      Events << QStringLiteral("error %1").arg(static_cast<int>(event));
      code = 0;
    };
  }
  void Watch(TServerSocket& socket) {
    socket.OnClientConnect = [this](TSocketConnection&) { Events << "client-connect"; };
    socket.OnAccept = [this](TSocketConnection& connection) {
      Events << "accept " + connection.RemoteAddress();
    };
    socket.OnClientDisconnect = [this](TSocketConnection&) { Events << "client-disconnect"; };
    socket.OnClientRead = [this](TSocketConnection& connection) {
      Events << "read " + QString::fromLatin1(connection.ReceiveText());
    };
  }
};

QString ErrorEvent(TErrorEvent event) {
  return QStringLiteral("error %1").arg(static_cast<int>(event));
}

// An outgoing socket connected to a raw listener, with every event it delivers.
struct TOutgoing {
  bool Connect(const QByteArray& host = "127.0.0.1") {
    if (!Far.Listening()) return false;
    Log.Watch(Client);
    Client.SetHost(host);
    Client.SetPort(Far.Port());
    Client.Open();
    Peer = Far.NextPeer();
    return Peer && QTest::qWaitFor([this] { return Client.Active(); });
  }

  TRawServer Far;
  TClientSocket Client;
  TEventLog Log;
  std::unique_ptr<QTcpSocket> Peer;
};

// The server opened on a free port, with one raw peer connected to it; null when none came.
std::unique_ptr<QTcpSocket> OpenWithOnePeer(TServerSocket& server) {
  server.SetPort(0);
  server.Open();
  auto peer = ConnectRawPeer(server.ListeningPort());
  if (!QTest::qWaitFor([&] { return server.Connections().size() == 1; })) return nullptr;
  return peer;
}

}  // namespace

class TSocketsTest : public QObject {
  Q_OBJECT

 private slots:
  void ClientEventsOfAConnection() {
    TOutgoing outgoing;
    QVERIFY(outgoing.Connect());
    outgoing.Peer->write("hi");
    QTRY_COMPARE(outgoing.Log.Events, (QStringList{"connect", "read hi"}));
    // The program's close runs the disconnect before it returns.
    outgoing.Client.Close();
    QCOMPARE(outgoing.Log.Events.last(), QStringLiteral("disconnect"));
    QVERIFY(!outgoing.Client.Active());
    QTRY_COMPARE(outgoing.Peer->state(), QAbstractSocket::UnconnectedState);
  }

  void ClientSeesThePeerClose() {
    TOutgoing outgoing;
    QVERIFY(outgoing.Connect());
    outgoing.Peer.reset();
    QTRY_COMPARE(outgoing.Log.Events, (QStringList{"connect", "disconnect"}));
    QVERIFY(!outgoing.Client.Active());
  }

  // A connection that breaks tells its error, then ends as a closed one does.
  void ClientSeesTheConnectionBreak() {
    TOutgoing outgoing;
    QVERIFY(outgoing.Connect());
    outgoing.Peer->write("last words");
    QVERIFY(outgoing.Peer->waitForBytesWritten(5000));
    ResetConnection(*outgoing.Peer);
    QTRY_COMPARE(outgoing.Log.Events.size(), 4);
    QCOMPARE(outgoing.Log.Events, (QStringList{"connect", "read last words",
                                               ErrorEvent(TErrorEvent::Disconnect), "disconnect"}));
    QVERIFY(!outgoing.Client.Active());
  }

  void ServerSeesAConnectionBreak() {
    TBoxRecorder boxes;
    TServerSocket server;
    TEventLog log;
    log.Watch(server);
    server.SetPort(0);
    server.Open();
    auto peer = ConnectRawPeer(server.ListeningPort());
    QTRY_COMPARE(server.Connections().size(), std::size_t(1));
    QStringList eventsWhenShown;
    boxes.WhileShown = [&] { eventsWhenShown = log.Events; };
    ResetConnection(*peer);
    QTRY_VERIFY(server.Connections().empty());
    QCOMPARE(boxes.Texts(),
             QStringList{QStringLiteral("Asynchronous socket error %1.").arg(ECONNRESET)});
    QCOMPARE(eventsWhenShown, (QStringList{"client-connect", "accept 127.0.0.1"}));
    QCOMPARE(log.Events.last(), QStringLiteral("client-disconnect"));
  }

  // How attempts that fail end: a lookup failure with a disconnect, a refusal without.
  void FailedAttempts_data() {
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("empty host") << QByteArray()
                                << QStringList{ErrorEvent(TErrorEvent::Lookup), "disconnect"};
    QTest::newRow("unresolvable") << QByteArray("no..such..host")
                                  << QStringList{ErrorEvent(TErrorEvent::Lookup), "disconnect"};
    QTest::newRow("refused") << QByteArray("127.0.0.1")
                             << QStringList{ErrorEvent(TErrorEvent::Connect)};
  }
  void FailedAttempts() {
    QFETCH(QByteArray, host);
    QFETCH(QStringList, events);
    TClientSocket client;
    TEventLog log;
    log.Watch(client);
    client.SetHost(host);
    client.SetPort(FreePort());
    client.Open();
    QTRY_COMPARE(log.Events, events);
    QVERIFY(!client.Active());
    QVERIFY(!client.Pending());
  }

  // An error that the handler leaves standing is shown by the socket layer itself.
  void UnhandledClientError() {
    TBoxRecorder boxes;
    TClientSocket client;
    client.SetPort(FreePort());
    client.SetHost("127.0.0.1");
    client.Open();
    QTRY_COMPARE(boxes.Texts().size(), 1);
    QVERIFY2(boxes.Texts()[0].startsWith("Asynchronous socket error "),
             qPrintable(boxes.Texts()[0]));
  }

  void ValuesOfAnActiveSocket() {
    TOutgoing outgoing;
    QVERIFY(outgoing.Connect("LocalHost"));
    TClientSocket& client = outgoing.Client;
    client.SetHost("LOCALHOST");
    QCOMPARE(client.Host(), QByteArray("LocalHost"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, client.SetHost("127.0.0.1"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, client.SetPort(client.Port() + 1));
    QCOMPARE(client.Host(), QByteArray("LocalHost"));
  }

  void ServerEventsInOrder() {
    TServerSocket server;
    TEventLog log;
    log.Watch(server);
    server.SetPort(0);
    server.Open();
    auto first = ConnectRawPeer(server.ListeningPort());
    // Bytes sent at once come after both events of the new connection.
    first->write("one");
    QTRY_COMPARE(log.Events, (QStringList{"client-connect", "accept 127.0.0.1", "read one"}));
    auto second = ConnectRawPeer(server.ListeningPort());
    QTRY_COMPARE(server.Connections().size(), std::size_t(2));
    first->disconnectFromHost();
    QTRY_COMPARE(log.Events.last(), QStringLiteral("client-disconnect"));
    QCOMPARE(server.Connections().size(), std::size_t(1));
    second->write("two");
    QTRY_COMPARE(log.Events.last(), QStringLiteral("read two"));
  }

  // Bytes that wait when the peer is accepted are read at once, before the event loop turns
  // to anything else, and still after both events of the new connection.
  void BytesWaitingAtTheAcceptAreReadAtOnce() {
    TServerSocket server;
    TEventLog log;
    log.Watch(server);
    const auto accept = server.OnAccept;
    server.OnAccept = [&](TSocketConnection& connection) {
      accept(connection);
      QMetaObject::invokeMethod(
          &server, [&] { log.Events << "next turn"; }, Qt::QueuedConnection);
    };
    server.SetPort(0);
    server.Open();
    auto peer = ConnectRawPeer(server.ListeningPort());
    QVERIFY(peer);
    peer->write("one");
    QVERIFY(peer->waitForBytesWritten(5000));
    QTRY_COMPARE(log.Events,
                 (QStringList{"client-connect", "accept 127.0.0.1", "read one", "next turn"}));
  }

  // Closing the listener ends its connections, each with its event, before it returns.
  void ServerClose() {
    TServerSocket server;
    TEventLog log;
    log.Watch(server);
    server.SetPort(0);
    server.Open();
    const quint16 port = server.ListeningPort();
    auto first = ConnectRawPeer(port);
    auto second = ConnectRawPeer(port);
    QTRY_COMPARE(server.Connections().size(), std::size_t(2));
    log.Events.clear();
    server.Close();
    QCOMPARE(log.Events, (QStringList{"client-disconnect", "client-disconnect"}));
    QVERIFY(!server.Active());
    QTRY_COMPARE(first->state(), QAbstractSocket::UnconnectedState);
    QTRY_COMPARE(second->state(), QAbstractSocket::UnconnectedState);
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(!late.waitForConnected(2000));
  }

  void TakenPort() {
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::AnyIPv4, 0));
    TServerSocket server;
    server.SetPort(holder.serverPort());
    QCOMPARE(ErrorOf([&] { server.Open(); }),
             SocketApiErrorText(EADDRINUSE, QStringLiteral("bind")));
    QVERIFY(!server.Active());
  }

  // Each read is its own text, also while a read handler of the same connection has a box
  // open; what came just before the peer closed is still read.
  void EveryReadIsOneTextWhileABoxIsOpen() {
    TBoxRecorder boxes;
    TServerSocket server;
    QStringList texts;
    bool closed = false;
    server.OnClientRead = [&](TSocketConnection& connection) {
      texts << QString::fromLatin1(connection.ReceiveText());
      if (texts.size() == 1) RaiseError(QStringLiteral("first"));
    };
    server.OnClientDisconnect = [&](TSocketConnection&) { closed = true; };
    server.SetPort(0);
    server.Open();
    auto peer = ConnectRawPeer(server.ListeningPort());
    QTcpSocket* raw = peer.get();
    boxes.WhileShown = [&] {
      for (const char* text : {"two", "three"}) {
        const qsizetype before = texts.size();
        raw->write(text);
        raw->flush();
        QVERIFY(QTest::qWaitFor([&] { return texts.size() > before; }));
      }
      raw->write("last");
      raw->disconnectFromHost();
      QVERIFY(QTest::qWaitFor([&] { return closed; }));
    };
    peer->write("first");
    QTRY_VERIFY(closed);
    QCOMPARE(texts, (QStringList{"first", "two", "three", "last"}));
    QCOMPARE(boxes.Texts(), QStringList{"first."});
  }

  // A burst comes in reads no larger than the connection's buffer, each its own text, with
  // nothing lost or reordered; a text a handler keeps holds its bytes while later reads come.
  void ABurstComesInBoundedReads_data() {
    QTest::addColumn<bool>("keepTexts");
    QTest::newRow("texts let go") << false;
    QTest::newRow("texts kept") << true;
  }
  void ABurstComesInBoundedReads() {
    QFETCH(bool, keepTexts);
    TServerSocket server;
    QByteArray sent;
    for (int piece = 0; sent.size() < 3 * TSocketConnection::ReadBytes + 12345; ++piece) {
      sent += QByteArray::number(piece) + ' ';
    }
    QList<QByteArray> kept;
    qsizetype received = 0;
    qsizetype largest = 0;
    bool inOrder = true;
    server.OnClientRead = [&](TSocketConnection& connection) {
      const QByteArray text = connection.ReceiveText();
      inOrder = inOrder && text == QByteArrayView(sent).sliced(received, text.size());
      received += text.size();
      largest = std::max(largest, text.size());
      if (keepTexts) kept << text;
    };
    auto peer = OpenWithOnePeer(server);
    QVERIFY(peer);
    peer->write(sent);
    QTRY_COMPARE_WITH_TIMEOUT(received, sent.size(), 20000);
    QVERIFY(inOrder);
    QVERIFY(largest <= TSocketConnection::ReadBytes);
    if (keepTexts) QCOMPARE(kept.join(), sent);
  }

  void SendingNeverDropsBytes() {
    TServerSocket server;
    auto peer = OpenWithOnePeer(server);
    QVERIFY(peer);
    const QByteArray burst(8 * 1024 * 1024, 'x');
    server.Connections().front()->SendText(burst);
    QByteArray received;
    QTRY_VERIFY_WITH_TIMEOUT((received += peer->readAll()).size() == burst.size(), 20000);
  }

  void RaisesTheDescriptorLimit() {
    rlimit limit{};
    {
      const TDescriptorLimit lowered(64);
      RaiseDescriptorLimit();
      QCOMPARE(getrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    QCOMPARE(limit.rlim_cur, limit.rlim_max);
  }

  // A sent text is on the wire when SendText returns: the peer reads it while the sender's
  // event loop has not run.
  void SentTextLeavesAtOnce() {
    TServerSocket server;
    auto peer = OpenWithOnePeer(server);
    QVERIFY(peer);
    server.Connections().front()->SendText("Ann: hello");
    QVERIFY(peer->waitForReadyRead(5000));
    QCOMPARE(peer->readAll(), QByteArray("Ann: hello"));
  }

  // The reverse lookup's bound of one quick try per name server is its own: the process's
  // resolver options stay as configured, so lookups that do not hold the window (connecting
  // to a host by name) keep the resolver's tries and timeouts. How long a silent name server
  // holds the lookup is measured with name servers of a test's own (tst_OfficeNetwork).
  void ReverseLookupLeavesTheResolverAsConfigured() {
    QVERIFY(!qEnvironmentVariableIsSet("RES_OPTIONS"));
    QCOMPARE(res_init(), 0);
    const int retrans = _res.retrans;
    const int retry = _res.retry;
    ReverseLookup("127.0.0.1");
    QCOMPARE(_res.retrans, retrans);
    QCOMPARE(_res.retry, retry);
  }

  void ReverseLookupOfLoopback() {
    QVERIFY(!ReverseLookup("127.0.0.1").isEmpty());
    QVERIFY(ReverseLookup("not an address").isEmpty());
  }
};

QTEST_GUILESS_MAIN(TSocketsTest)
#include "tst_Sockets.moc"
