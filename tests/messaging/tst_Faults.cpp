// The messaging core against hostile or broken peers: many that come, send and go at
// random, a flood of resets, more idle peers than descriptors, a peer that stops reading.
// Each run ends by itself, loses nothing and leaves the core accepting.

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QTimer>
#include <map>
#include <vector>

#include "CoreOverPlainWindow.h"
#include "ErrorBox.h"
#include "TestDisplay.h"

namespace {

// Counts how deep boxes are open one inside the other, keeping each open until the
// condition made for it as it opens holds, as a user who closes a box only after a while.
class TBoxDepth {
 public:
  TBoxDepth(TBoxRecorder& boxes, std::function<std::function<bool()>()> closeWhen) {
    boxes.WhileShown = [this, closeWhen] {
      ++Depth;
      Deepest = std::max(Deepest, Depth);
      WaitInBox(closeWhen());
      --Depth;
    };
  }
  int Depth = 0;
  int Deepest = 0;
};

// The bytes of one connection of a random peer, as its texts reach the core.
struct TRandomConnection {
  int Sent = 0;
  bool Orderly = false;
};

// One of the random peers: a socket that comes and goes, one connection after the other.
struct TRandomPeer {
  std::unique_ptr<QTcpSocket> Socket;
  int Generation = 0;
  bool Leaving = false;
};

QByteArray Token(int peer, int generation, int sequence) {
  return QByteArray::number(peer) + '.' + QByteArray::number(generation) + '.' +
         QByteArray::number(sequence) + ';';
}

// An orderly close: the peer sends all it has, then ends its side and waits for the core
// to end the other one.
void LeaveOrderly(TRandomPeer& peer) {
  peer.Socket->flush();
  ::shutdown(static_cast<int>(peer.Socket->socketDescriptor()), SHUT_WR);
  peer.Leaving = true;
}

// Bytes that the socket's system buffers hold: sent but not taken by the peer, or
// received but not read.
int KernelBytes(qintptr descriptor, unsigned long request) {
  int bytes = 0;
  ::ioctl(static_cast<int>(descriptor), request, &bytes);
  return bytes;
}

// Takes what the raw peer's connection holds for it, running the event loop meanwhile, until
// it has the size given or no more comes.
QByteArray ReceiveRaw(int descriptor, qsizetype size) {
  QByteArray received;
  char chunk[65536];
  (void)QTest::qWaitFor(
      [&] {
        for (;;) {
          const ssize_t got = ::recv(descriptor, chunk, sizeof chunk, MSG_DONTWAIT);
          if (got <= 0) break;
          received.append(chunk, got);
        }
        return received.size() >= size;
      },
      20000);
  return received;
}

}  // namespace

class TFaultsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { Dir = std::make_unique<QTemporaryDir>(); }

  void RandomPeersComeSendAndGo() {
    constexpr int Peers = 200;
    constexpr int RunMilliseconds = 10000;
    constexpr int ActionsPerTick = 8;
    const quint32 seed = QRandomGenerator::global()->generate();
    const QByteArray seedText = "seed " + QByteArray::number(seed);
    QRandomGenerator random(seed);

    const TDescriptorLimit limit(1024);
    TBoxRecorder boxes;
    int ticks = 0;
    bool running = true;
    // A box stays open for a few turns of the peers, as a user takes a moment to close it.
    TBoxDepth depth(boxes, [&]() -> std::function<bool()> {
      const int openedAt = ticks;
      return [&, openedAt] { return ticks >= openedAt + 20 || !running; };
    });

    TCoreOverPlainWindow copy(Dir->path());
    copy.Window.Log = true;
    copy.Listen();
    const quint16 port = copy.Port();

    std::vector<TRandomPeer> peers(Peers);
    std::map<std::pair<int, int>, TRandomConnection> connections;
    int typed = 0;
    auto act = [&] {
      ++ticks;
      for (int action = 0; action < ActionsPerTick; ++action) {
        const int index = static_cast<int>(random.bounded(Peers));
        TRandomPeer& peer = peers[index];
        if (peer.Leaving) {
          if (peer.Socket->state() == QAbstractSocket::UnconnectedState) {
            peer.Socket.reset();
            peer.Leaving = false;
          }
          continue;
        }
        if (!peer.Socket) {
          peer.Socket = std::make_unique<QTcpSocket>();
          peer.Socket->connectToHost(QHostAddress::LocalHost, port);
          ++peer.Generation;
          continue;
        }
        if (peer.Socket->state() != QAbstractSocket::ConnectedState) continue;
        TRandomConnection& connection = connections[{index, peer.Generation}];
        const quint32 choice = random.bounded(100);
        if (choice < 80) {
          peer.Socket->write(Token(index, peer.Generation, connection.Sent++));
        } else if (choice < 90) {
          connection.Orderly = true;
          LeaveOrderly(peer);
        } else {
          ResetConnection(*peer.Socket);
          peer.Socket.reset();
        }
      }
      // The user types only while no box is open: a box takes the keys.
      if (depth.Depth == 0 && ticks % 10 == 0) {
        RunHandler([&] { copy.Type("line " + QByteArray::number(typed++)); });
      }
    };
    QTimer driver;
    driver.setInterval(1);
    QObject::connect(&driver, &QTimer::timeout, act);
    driver.start();
    QElapsedTimer run;
    run.start();
    QVERIFY2(QTest::qWaitFor([&] { return run.hasExpired(RunMilliseconds); }, 2 * RunMilliseconds),
             seedText);
    driver.stop();
    running = false;

    // Everyone still there leaves in order; those not yet connected give up.
    for (std::size_t index = 0; index < peers.size(); ++index) {
      TRandomPeer& peer = peers[index];
      if (!peer.Socket || peer.Leaving) continue;
      if (peer.Socket->state() == QAbstractSocket::ConnectedState) {
        connections[{int(index), peer.Generation}].Orderly = true;
        LeaveOrderly(peer);
      } else {
        ResetConnection(*peer.Socket);
        peer.Socket.reset();
      }
    }
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                   return std::all_of(peers.begin(), peers.end(),
                                      [](const TRandomPeer& peer) {
                                        return !peer.Socket ||
                                               peer.Socket->state() ==
                                                   QAbstractSocket::UnconnectedState;
                                      }) &&
                          copy.Control.ServerSocket.Connections().empty() &&
                          // Peers that came as the run ended may still wait to be taken.
                          ListenQueueOf(port) == 0;
                 },
                 20000),
             seedText);

    // Each line of the view is one read of one connection: whole tokens of one peer, or a
    // typed line.
    std::map<std::pair<int, int>, int> received;
    int typedSeen = 0;
    int lastTyped = -1;
    for (const QByteArray& line : copy.Window.Lines) {
      if (line.startsWith("Ann: line ")) {
        // A line typed after its connection had gone is refused, not shown.
        const int number = line.mid(10).toInt();
        QVERIFY2(number > lastTyped, seedText + ' ' + line);
        lastTyped = number;
        ++typedSeen;
        continue;
      }
      QVERIFY2(line.endsWith(';'), seedText + ' ' + line);
      for (const QByteArray& token : line.chopped(1).split(';')) {
        const QList<QByteArray> parts = token.split('.');
        QVERIFY2(parts.size() == 3, seedText + ' ' + line);
        const std::pair<int, int> key{parts[0].toInt(), parts[1].toInt()};
        // In order, nothing twice.
        QVERIFY2(parts[2].toInt() == received[key]++, seedText + ' ' + line);
      }
    }
    int orderly = 0;
    for (const auto& [key, connection] : connections) {
      if (!connection.Orderly) {
        QVERIFY2(received[key] <= connection.Sent, seedText);
        continue;
      }
      ++orderly;
      QVERIFY2(received[key] == connection.Sent,
               seedText + " peer " + QByteArray::number(key.first) + '.' +
                   QByteArray::number(key.second) + ": " + QByteArray::number(received[key]) +
                   " of " + QByteArray::number(connection.Sent));
    }
    qInfo("%d connections, %d closed in order, %d lines typed, %lld boxes, %d deep at most",
          int(connections.size()), orderly, typed, qlonglong(boxes.Boxes.size()), depth.Deepest);
    QVERIFY2(orderly > Peers, seedText);
    QVERIFY2(typedSeen > 0, seedText);

    QByteArray view;
    for (const QByteArray& line : copy.Window.Lines) view += line + "\r\n";
    QCOMPARE(copy.Exchange.Conversation(), view);
    QCOMPARE(ReadFile(Dir->filePath("Ann.txt")), view);

    QVERIFY2(!copy.Control.Connected && !copy.Control.ServerSide, seedText);
    QCOMPARE(copy.Window.Panel(TStatusPanel::Connection), NotConnectedText);
    QVERIFY2(depth.Deepest <= 3, seedText + " depth " + QByteArray::number(depth.Deepest));

    auto newcomer = ConnectRawPeer(port);
    QVERIFY2(newcomer, seedText);
    newcomer->write("hello");
    QTRY_COMPARE(copy.Window.Lines.last(), QByteArray("hello"));
  }

  // A flood of peers that connect and reset one after the other: one box says it, and it
  // goes with one press; the core serves the next peer.
  void ResetsOneAfterTheOther() {
    constexpr int Peers = 10000;
    TBoxRecorder boxes;
    TCoreOverPlainWindow copy(Dir->path());
    copy.Listen();
    const quint16 port = copy.Port();
    int flooded = 0;
    bool lastSeen = false;
    boxes.WhileShown = [&] {
      if (flooded > 0) return;
      // The first reset's box stays open while all the others come.
      for (flooded = 1; flooded < Peers; ++flooded) {
        auto peer = ConnectRawPeer(port);
        if (!peer) break;
        ResetConnection(*peer);
        // The listener's queue holds only so many: let the core take them.
        if (flooded % 4 == 0) QCoreApplication::processEvents();
      }
      auto last = ConnectRawPeer(port);
      if (!last) return;
      last->write("last");
      last->flush();
      lastSeen = WaitInBox([&] { return !copy.Window.Lines.isEmpty(); });
    };
    auto first = ConnectRawPeer(port);
    QVERIFY(first);
    QTRY_VERIFY(copy.Control.Connected);
    ResetConnection(*first);
    QTRY_VERIFY_WITH_TIMEOUT(flooded > 0, 30000);
    QCOMPARE(flooded, Peers);
    QVERIFY(lastSeen);
    QCOMPARE(copy.Window.Lines, QByteArrayList{"last"});
    QCOMPARE(boxes.Texts(),
             QStringList{QStringLiteral("Asynchronous socket error %1.").arg(ECONNRESET)});
    // The accepted ones have all ended, each in its turn.
    QTRY_VERIFY(copy.Control.ServerSocket.Connections().empty());
    QCOMPARE(copy.Window.Panel(TStatusPanel::Connection), NotConnectedText);

    auto newcomer = ConnectRawPeer(port);
    QVERIFY(newcomer);
    newcomer->write("hello");
    QTRY_COMPARE(copy.Window.Lines.last(), QByteArray("hello"));
    QCOMPARE(boxes.Boxes.size(), 1);
  }

  // A peer that connects and resets five times a second while the user closes each box after
  // a moment and types a line at a person's pace. A box that opens while a line is typed takes
  // its keys, and that line is lost; the same reset shows again only seconds after its box
  // was closed, so nearly every line reaches the friend. Every reset still ends its link.
  void ResetStormWhileTyping() {
    constexpr int Lines = 20;
    // A person's pace: typing a short line, and reading a box before closing it.
    constexpr int TypingMilliseconds = 500;
    constexpr int ReadingMilliseconds = 300;
    constexpr int StormMilliseconds = 200;
    TBoxRecorder boxes;
    boxes.WhileShown = [] {
      const QDeadlineTimer reading(ReadingMilliseconds);
      WaitInBox([&] { return reading.hasExpired(); });
    };
    TCoreOverPlainWindow copy(Dir->path());
    copy.Listen();
    const quint16 port = copy.Port();
    auto friendPeer = ConnectRawPeer(port);
    QVERIFY(friendPeer);
    QTRY_COMPARE(copy.Control.ServerSocket.Connections().size(), std::size_t(1));
    QByteArray friendGot;
    QObject::connect(friendPeer.get(), &QTcpSocket::readyRead,
                     [&] { friendGot += friendPeer->readAll(); });

    // Each turn resets the storm's connection that is up and starts the next one.
    std::vector<std::unique_ptr<QTcpSocket>> storm;
    int resets = 0;
    QTimer stormer;
    stormer.setInterval(StormMilliseconds);
    QObject::connect(&stormer, &QTimer::timeout, [&] {
      for (auto& peer : storm) {
        if (peer && peer->state() == QAbstractSocket::ConnectedState) {
          ResetConnection(*peer);
          ++resets;
        }
      }
      storm.push_back(std::make_unique<QTcpSocket>());
      storm.back()->connectToHost(QHostAddress::LocalHost, port);
    });
    stormer.start();

    QByteArray typed;
    int linesTyped = 0;
    for (int line = 0; line < Lines; ++line) {
      const qsizetype shownBefore = boxes.Boxes.size();
      // The person types for a while; the storm and its boxes come meanwhile.
      QTest::qWait(TypingMilliseconds);
      if (boxes.Boxes.size() != shownBefore) continue;
      const QByteArray text = "line " + QByteArray::number(line);
      RunHandler([&] { copy.Type(text); });
      typed += "Ann: " + text;
      ++linesTyped;
    }
    stormer.stop();
    for (auto& peer : storm) ResetConnection(*peer);

    QTRY_COMPARE(copy.Control.ServerSocket.Connections().size(), std::size_t(1));
    QTRY_COMPARE(friendGot, typed);
    qInfo("%d of %d lines typed, %d resets, %lld boxes", linesTyped, Lines, resets,
          qlonglong(boxes.Boxes.size()));
    QVERIFY2(linesTyped * 3 >= Lines * 2, qPrintable(QString::number(linesTyped)));
    QVERIFY(resets > 2 * boxes.Boxes.size());
    for (const QString& text : boxes.Texts()) {
      QCOMPARE(text, QStringLiteral("Asynchronous socket error %1.").arg(ECONNRESET));
    }
    QVERIFY(copy.Control.Connected && copy.Control.ServerSide);
    QCOMPARE(copy.Window.Panel(TStatusPanel::Connection),
             QStringLiteral("Connected to: 127.0.0.1"));
  }

  // A peer that stops reading: the core holds what the network does not take, no more, goes
  // on with other peers, and sends it all once the peer reads again.
  void PeerThatStopsReading() {
    constexpr int Lines = 128;
    constexpr int LineSize = 64 * 1024;
    TBoxRecorder boxes;
    TCoreOverPlainWindow copy(Dir->path());
    copy.Listen();
    THighPeers stalled(1, 100);
    stalled.Connect(0, copy.Port());
    QTRY_COMPARE(copy.Control.ServerSocket.Connections().size(), std::size_t(1));
    auto talking = ConnectRawPeer(copy.Port());
    QVERIFY(talking);
    QTRY_COMPARE(copy.Control.ServerSocket.Connections().size(), std::size_t(2));
    // Lines go to the oldest connection: the peer that does not read.
    QTcpSocket& held = *copy.Control.ServerSocket.Connections().front()->Socket();

    QByteArray sent;
    for (int line = 0; line < Lines; ++line) {
      const QByteArray text =
          QByteArray::number(line) + QByteArray(LineSize, char('a' + line % 26));
      copy.Type(text);
      sent += "Ann: " + text;
      talking->write("Bob: " + QByteArray::number(line));
      // Bob's texts are still read and shown, one by one.
      QTRY_COMPARE(copy.Window.Lines.last(), "Bob: " + QByteArray::number(line));
    }
    // Whatever neither the core's system buffer nor the peer's took waits in the core, and
    // only that.
    const int peer = stalled.Descriptor(0);
    const auto taken = [&] {
      return KernelBytes(held.socketDescriptor(), SIOCOUTQ) + KernelBytes(peer, FIONREAD);
    };
    QTRY_COMPARE(held.bytesToWrite() + taken(), sent.size());
    QVERIFY(held.bytesToWrite() > 0);
    qInfo("%lld of %lld bytes wait in the core", qlonglong(held.bytesToWrite()),
          qlonglong(sent.size()));

    QCOMPARE(ReceiveRaw(peer, sent.size()), sent);
    QCOMPARE(held.bytesToWrite(), qint64(0));
    QCOMPARE(boxes.Texts(), QStringList{});
  }

 private:
  std::unique_ptr<QTemporaryDir> Dir;
};

QTEST_GUILESS_MAIN(TFaultsTest)
#include "tst_Faults.moc"
