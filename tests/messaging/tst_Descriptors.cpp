// The messaging core when descriptors run out: peers beyond the limit wait without the
// listener spinning and are served once others leave; connections that end while a box is
// open give their descriptors back at once.

#include <sys/socket.h>

#include <vector>

#include "TestCopy.h"

class TDescriptorsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { Dir = std::make_unique<QTemporaryDir>(); }

  void IdlePeersBeyondTheLimit() {
    constexpr int Limit = 64;
    constexpr int Peers = 80;
    constexpr int Leaving = 40;
    TBoxRecorder boxes;
    TTestCopy copy(Dir->path());
    copy.Listen();
    THighPeers peers(Peers + 1, 1000);
    const int newcomer = Peers;
    {
      const TDescriptorLimit limit(Limit);
      TServerSocket& listener = copy.Control.ServerSocket;
      for (int peer = 0; peer < Peers; ++peer) {
        peers.Connect(peer, copy.Port());
        // The system's queue of peers waiting to be accepted holds only so many.
        QCoreApplication::processEvents();
      }
      QTRY_VERIFY(listener.WaitingForDescriptor());
      const std::size_t held = listener.Connections().size();
      QVERIFY(held < std::size_t(Limit));

      // A listener that kept trying would be woken at every turn of the event loop.
      const int wakeups = listener.ListenerWakeups();
      for (int turn = 0; turn < 200; ++turn) QCoreApplication::processEvents();
      QVERIFY2(listener.ListenerWakeups() <= wakeups + 2,
               qPrintable(QString::number(listener.ListenerWakeups() - wakeups)));
      QCOMPARE(listener.Connections().size(), held);

      // The first peers were accepted first; as they leave, the waiting ones come in, and
      // then a newcomer.
      for (int peer = 0; peer < Leaving; ++peer) peers.Close(peer);
      QTRY_VERIFY(listener.Connections().size() >= std::size_t(Peers - Leaving));
      peers.Connect(newcomer, copy.Port());
      QTRY_COMPARE(listener.Connections().size(), std::size_t(Peers - Leaving + 1));
      QVERIFY(!listener.WaitingForDescriptor());
      QCOMPARE(::send(peers.Descriptor(newcomer), "hello", 5, MSG_NOSIGNAL), ssize_t(5));
      QTRY_COMPARE(copy.Window.Lines, QByteArrayList{"hello"});
    }
    QCOMPARE(boxes.Texts(), QStringList{});
  }

  // Peers that leave while a box of the core is open: their descriptors are closed then,
  // not once the box is.
  void PeersLeavingWhileABoxIsOpen() {
    constexpr int Leaving = 10;
    TBoxRecorder boxes;
    TTestCopy copy(Dir->path());
    copy.Listen();
    auto breaking = ConnectRawPeer(copy.Port());
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (int peer = 0; peer < Leaving; ++peer) peers.push_back(ConnectRawPeer(copy.Port()));
    QTRY_COMPARE(copy.Control.ServerSocket.Connections().size(), std::size_t(Leaving + 1));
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
  std::unique_ptr<QTemporaryDir> Dir;
};

QTEST_GUILESS_MAIN(TDescriptorsTest)
#include "tst_Descriptors.moc"
