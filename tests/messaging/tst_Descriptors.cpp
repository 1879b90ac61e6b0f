// The messaging core when descriptors run out: peers beyond the limit wait without the
// listener spinning and are served once others leave; connections that end while a box is
// open give their descriptors back at once.

#include <sys/socket.h>

#include <vector>

#include "CoreOverPlainWindow.h"

class TDescriptorsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { Dir = std::make_unique<QTemporaryDir>(); }

  void IdlePeersBeyondTheLimit_data() {
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("peers");
    QTest::addColumn<int>("leaving");
    // Those that stay and a newcomer fit beside the descriptors the core keeps for itself.
    QTest::newRow("small") << 64 << 80 << 50;
    QTest::newRow("the usual soft limit") << 1024 << 1100 << 350;
  }
  void IdlePeersBeyondTheLimit() {
    QFETCH(int, limit);
    QFETCH(int, peers);
    QFETCH(int, leaving);
    // The raw peers sit above the limit, out of its way, so the process needs room for them.
    const int above = std::max(1000, limit + 64);
    const TDescriptorLimit room(above + peers + 64);
    if (OpenDescriptors() + 1 >= above || SoftDescriptorLimit() <= rlim_t(above + peers + 1)) {
      QSKIP("the hard descriptor limit leaves no room for the peers");
    }
    TBoxRecorder boxes;
    TCoreOverPlainWindow copy(Dir->path(), "no/such/folder");
    copy.Window.Log = true;
    copy.Listen();
    THighPeers raw(peers + 1, above);
    const int newcomer = peers;
    {
      const TDescriptorLimit lowered(limit);
      TServerSocket& listener = copy.Control.ServerSocket;
      const TListenerWakeups wakeupsOfListener(listener);
      for (int peer = 0; peer < peers; ++peer) {
        raw.Connect(peer, copy.Port());
        // The system's queue of peers waiting to be accepted holds only so many.
        QCoreApplication::processEvents();
      }
      QTRY_VERIFY(listener.WaitingForDescriptor());
      const std::size_t held = listener.Connections().size();
      QVERIFY(held < std::size_t(limit));

      // A listener that kept trying would be woken at every turn of the event loop.
      const int wakeups = wakeupsOfListener.Count();
      for (int turn = 0; turn < 200; ++turn) QCoreApplication::processEvents();
      QVERIFY2(wakeupsOfListener.Count() <= wakeups + 2,
               qPrintable(QString::number(wakeupsOfListener.Count() - wakeups)));
      QCOMPARE(listener.Connections().size(), held);

      // A box opened meanwhile runs its own loop: the listener does not spin there either,
      // and the box can be closed.
      bool shown = false;
      boxes.WhileShown = [&] {
        shown = true;
        const int inBox = wakeupsOfListener.Count();
        for (int turn = 0; turn < 200; ++turn) QCoreApplication::processEvents();
        QVERIFY2(wakeupsOfListener.Count() <= inBox + 2,
                 qPrintable(QString::number(wakeupsOfListener.Count() - inBox)));
      };
      QCOMPARE(::send(raw.Descriptor(0), "first", 5, MSG_NOSIGNAL), ssize_t(5));
      QTRY_VERIFY(shown);
      boxes.WhileShown = nullptr;
      QCOMPARE(copy.Window.Lines, QByteArrayList{"first"});
      QVERIFY(listener.WaitingForDescriptor());

      // As the first peers leave, the waiting ones come in, and then a newcomer. Peers whose
      // first try found the system's queue full try again later, each time waiting twice as
      // long.
      for (int peer = 0; peer < leaving; ++peer) raw.Close(peer);
      raw.Connect(newcomer, copy.Port());
      QTRY_VERIFY_WITH_TIMEOUT(raw.Writable(newcomer), 60000);
      QCOMPARE(::send(raw.Descriptor(newcomer), "hello", 5, MSG_NOSIGNAL), ssize_t(5));
      QTRY_COMPARE_WITH_TIMEOUT(copy.Window.Lines, (QByteArrayList{"first", "hello"}), 30000);
    }
    // The newcomer's line meets the same log error again: its box shows only when the first
    // was closed long enough ago.
    QVERIFY(boxes.Texts().size() == 1 || boxes.Texts().size() == 2);
    for (const QString& text : boxes.Texts()) {
      QVERIFY2(text.startsWith("Cannot create file "), qPrintable(text));
    }
  }

  // A full listen queue of peers arrives while the free descriptors stand just above the
  // listener's reserve, or at it: the listener takes peers only while more than the reserve
  // stays free, so that with the reserve in use elsewhere (a window, a box, a sound) the log
  // still opens for a line. The figures are the listener's (ServerSocket.cpp).
  void FullBacklogAboveTheReserve_data() {
    QTest::addColumn<int>("free");
    QTest::addColumn<int>("accepted");
    QTest::newRow("just above the reserve") << Reserve + 2 << 2;
    QTest::newRow("at the reserve") << Reserve << 0;
  }
  void FullBacklogAboveTheReserve() {
    QFETCH(int, free);
    QFETCH(int, accepted);
    // A table large enough that the reserve is not cut to a quarter of it.
    constexpr int Limit = 1024;
    constexpr int Above = Limit + 64;
    const TDescriptorLimit room(Above + Backlog + 64);
    if (SoftDescriptorLimit() <= rlim_t(Above + Backlog + 1))
      QSKIP("the hard descriptor limit leaves no room for the peers");
    TBoxRecorder boxes;
    TCoreOverPlainWindow copy(Dir->path());
    copy.Window.Log = true;
    copy.Listen();
    auto talker = ConnectRawPeer(copy.Port());
    QVERIFY(talker);
    QTRY_COMPARE(copy.Control.ServerSocket.Connections().size(), std::size_t(1));
    THighPeers raw(Backlog, Above);
    const TDescriptorLimit lowered(Limit);
    TOpenDescriptors filler;
    QVERIFY(filler.LeaveFree(free));

    TServerSocket& listener = copy.Control.ServerSocket;
    for (int peer = 0; peer < Backlog; ++peer) raw.Connect(peer, copy.Port());
    QTRY_VERIFY(listener.WaitingForDescriptor() ||
                listener.Connections().size() == std::size_t(1 + Backlog));
    QCOMPARE(int(listener.Connections().size()), 1 + accepted);
    // The reserve is taken by other things, but for the log's descriptor and the two of the
    // pipe through which a sanitized build checks memory before it reads it.
    QVERIFY2(filler.Open(Reserve - 3), qPrintable(QString::number(FreeDescriptors())));
    talker->write("Bob: logged");
    QTRY_COMPARE(copy.Window.Lines, QByteArrayList{"Bob: logged"});
    // A log that could not be opened or written would say so in a box.
    QCOMPARE(boxes.Texts(), QStringList());
  }

  // Peers that leave while a box of the core is open: their descriptors are closed then,
  // not once the box is.
  void PeersLeavingWhileABoxIsOpen() {
    constexpr int Leaving = 10;
    TBoxRecorder boxes;
    TCoreOverPlainWindow copy(Dir->path());
    copy.Listen();
    auto breaking = ConnectRawPeer(copy.Port());
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    // Each is taken before the next comes: the system's queue holds only five.
    for (int peer = 0; peer < Leaving; ++peer) {
      peers.push_back(ConnectRawPeer(copy.Port()));
      QTRY_COMPARE(copy.Control.ServerSocket.Connections().size(), std::size_t(peer + 2));
    }
    bool released = false;
    bool shown = false;
    boxes.WhileShown = [&] {
      if (std::exchange(shown, true)) return;
      // The peers' own descriptors and the core's ends of their connections.
      const int before = OpenDescriptors();
      for (auto& peer : peers) peer->abort();
      released = WaitInBox([&] { return OpenDescriptors() <= before - 2 * Leaving; });
    };
    ResetConnection(*breaking);
    QTRY_VERIFY(shown);
    QVERIFY(released);
    QCOMPARE(boxes.Texts(),
             QStringList{QStringLiteral("Asynchronous socket error %1.").arg(ECONNRESET)});
    QTRY_VERIFY(copy.Control.ServerSocket.Connections().empty());
  }

 private:
  // The listener's queue of waiting peers, and the descriptors it keeps for the program's own
  // use.
  static constexpr int Backlog = 5;
  static constexpr int Reserve = 64;

  std::unique_ptr<QTemporaryDir> Dir;
};

QTEST_GUILESS_MAIN(TDescriptorsTest)
#include "tst_Descriptors.moc"
