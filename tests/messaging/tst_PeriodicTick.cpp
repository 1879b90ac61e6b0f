// The 200 ms tick, called directly: the indicators following the state, the idle disconnect
// over real loopback connections, the title scroll and the start-minimised choice.

#include "ApplicationTitle.h"
#include "CoreOverPlainWindow.h"

namespace {

using TLook = TPlainWindow::TButtonLook;

const TLook ConnectLook{false, SlotGlobe, QStringLiteral("Connect")};
const TLook DisconnectLook{true, SlotConnected, QStringLiteral("Disconnect")};
const TLook ListeningLook{true, SlotListening,
                          QStringLiteral("Listening. Click to enter 'Do not disturb' mode")};
const TLook DoNotDisturbLook{false, SlotDoNotDisturb,
                             QStringLiteral("'Do not disturb' mode. You won't get any messages. "
                                            "Click to enter 'Listening' mode")};

void Ticks(TCoreOverPlainWindow& copy, int count) {
  for (int tick = 0; tick < count; ++tick) copy.Tick.TimerTimer();
}

// A raw peer that came in through the copy's listener.
std::unique_ptr<QTcpSocket> PeerComesIn(TCoreOverPlainWindow& copy) {
  auto peer = ConnectRawPeer(copy.Port());
  if (peer && !QTest::qWaitFor([&] { return copy.Control.Connected; })) peer.reset();
  return peer;
}

bool PeerSeesTheEnd(QTcpSocket& peer) {
  return QTest::qWaitFor([&] { return peer.state() == QAbstractSocket::UnconnectedState; });
}

}  // namespace

class TPeriodicTickTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    Dir = std::make_unique<QTemporaryDir>();
    TApplicationTitle::SetTitle(TApplicationTitle::ProgramTitle);
  }

  // Every tick rewrites both buttons and panel 1 from the state, whatever was shown before;
  // only the first one minimises, and only when asked to.
  void IndicatorsFollowTheState_data() {
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<bool>("firstTick");
    QTest::addColumn<bool>("startMinimized");
    QTest::addColumn<int>("minimised");
    QTest::newRow("idle, listening, first tick") << false << true << true << true << 1;
    QTest::newRow("idle, listening, later tick") << false << true << false << true << 0;
    QTest::newRow("idle, do not disturb, first tick") << false << false << true << false << 0;
    QTest::newRow("connected, listening, first tick") << true << true << true << false << 0;
    QTest::newRow("connected, do not disturb, first tick") << true << false << true << true << 1;
    QTest::newRow("connected, do not disturb, later tick") << true << false << false << true << 0;
  }
  void IndicatorsFollowTheState() {
    QFETCH(bool, connected);
    QFETCH(bool, listening);
    QFETCH(bool, firstTick);
    QFETCH(bool, startMinimized);
    QFETCH(int, minimised);
    TCoreOverPlainWindow copy(Dir->path());
    copy.Control.ServerSocket.SetPort(4321);
    copy.Control.Connected = connected;
    copy.Window.ListenDown = listening;
    copy.Window.StartMinimized = startMinimized;
    copy.Window.Panel(TStatusPanel::Listening) = QStringLiteral("something else");
    copy.Tick.FirstTick = firstTick;

    copy.Tick.TimerTimer();
    QCOMPARE(copy.Window.ConnectButton, connected ? DisconnectLook : ConnectLook);
    QCOMPARE(copy.Window.ListenButton, listening ? ListeningLook : DoNotDisturbLook);
    QCOMPARE(copy.Window.Panel(TStatusPanel::Listening),
             listening ? QStringLiteral("Listening... Port: 4321") : QString());
    QCOMPARE(copy.Tick.ConnectedMillis, connected ? 200 : 0);
    QCOMPARE(copy.Window.Minimised, minimised);
    QVERIFY(!copy.Tick.FirstTick);

    // Ticking "Start minimized" later changes nothing in this run.
    copy.Window.StartMinimized = true;
    Ticks(copy, 3);
    QCOMPARE(copy.Window.Minimised, minimised);

    // Another port shows at the next tick, and what was written over the panel is put right.
    copy.Control.ServerSocket.SetPort(4322);
    copy.Window.Panel(TStatusPanel::Listening) = QStringLiteral("something else");
    Ticks(copy, 1);
    QCOMPARE(copy.Window.Panel(TStatusPanel::Listening),
             listening ? QStringLiteral("Listening... Port: 4322") : QString());
  }

  // With the box at 5 the 1501st connected tick ends the link; lines do not postpone it.
  void IdleDisconnectAfterTheLimit() {
    TCoreOverPlainWindow copy(Dir->path());
    copy.Listen();
    auto peer = PeerComesIn(copy);
    QVERIFY(peer);
    Ticks(copy, 1000);
    copy.Type("still talking");
    peer->write("me too");
    QTRY_COMPARE(copy.Window.Lines.size(), 2);
    Ticks(copy, 500);
    QCOMPARE(copy.Tick.ConnectedMillis, 300000);
    QVERIFY(copy.Control.Connected);

    Ticks(copy, 1);
    QVERIFY(!copy.Control.Connected);
    QCOMPARE(copy.Tick.ConnectedMillis, 0);
    QCOMPARE(copy.Window.Panel(TStatusPanel::Connection), NotConnectedText);
    QVERIFY(PeerSeesTheEnd(*peer));
    // The listener stays open, and the buttons show the end from the next tick on.
    QVERIFY(copy.Control.ServerSocket.Active());
    QCOMPARE(copy.Window.ConnectButton, DisconnectLook);
    Ticks(copy, 1);
    QCOMPARE(copy.Window.ConnectButton, ConnectLook);
  }

  // The count runs over every connection until an idle disconnect, then starts again.
  void ConnectedTimeCarriesOverConnections() {
    TCoreOverPlainWindow copy(Dir->path());
    copy.Listen();
    auto first = PeerComesIn(copy);
    QVERIFY(first);
    Ticks(copy, 900);  // three minutes
    copy.Control.FileConnectItemClick();
    QVERIFY(PeerSeesTheEnd(*first));
    Ticks(copy, 50);  // not connected: not counted
    QCOMPARE(copy.Tick.ConnectedMillis, 180000);

    auto second = PeerComesIn(copy);
    QVERIFY(second);
    Ticks(copy, 600);
    QVERIFY(copy.Control.Connected);
    Ticks(copy, 1);
    QVERIFY(PeerSeesTheEnd(*second));
    QCOMPARE(copy.Tick.ConnectedMillis, 0);

    auto third = PeerComesIn(copy);
    QVERIFY(third);
    Ticks(copy, 1500);
    QVERIFY(copy.Control.Connected);
    Ticks(copy, 1);
    QVERIFY(PeerSeesTheEnd(*third));
  }

  // The limit is the box's minutes times 60000 in 32 bits, read at every tick. (The box
  // itself reads a text that is no integer as its minimum.)
  void IdleLimitFromTheBox_data() {
    QTest::addColumn<qint32>("minutes");
    QTest::addColumn<qint64>("limit");
    QTest::newRow("as stored") << 5 << qint64(300000);
    QTest::newRow("the box's minimum") << 1 << qint64(60000);
    QTest::newRow("the box's maximum") << 60 << qint64(3600000);
    QTest::newRow("typed past the maximum") << 61 << qint64(3660000);
    QTest::newRow("zero") << 0 << qint64(0);
    QTest::newRow("negative") << -1 << qint64(-60000);
    QTest::newRow("largest without wrapping") << 35791 << qint64(2147460000);
    QTest::newRow("product wraps negative") << 35792 << qint64(-2147447296);
    QTest::newRow("product wraps positive") << 100000 << qint64(1705032704);
    QTest::newRow("most negative") << std::numeric_limits<qint32>::min() << qint64(0);
  }
  void IdleLimitFromTheBox() {
    QFETCH(qint32, minutes);
    QFETCH(qint64, limit);
    QCOMPARE(TPeriodicTick::IdleLimit(minutes), limit);
  }

  // A limit below one tick ends the link at the first connected tick; a change of the box
  // counts from the next tick on.
  void LimitReadAtEveryTick_data() {
    QTest::addColumn<qint32>("minutes");
    QTest::newRow("zero minutes") << 0;
    QTest::newRow("wrapped product") << 35792;
  }
  void LimitReadAtEveryTick() {
    QFETCH(qint32, minutes);
    TCoreOverPlainWindow copy(Dir->path());
    copy.Listen();
    auto peer = PeerComesIn(copy);
    QVERIFY(peer);
    Ticks(copy, 10);
    QVERIFY(copy.Control.Connected);
    copy.Window.Idle = minutes;
    Ticks(copy, 1);
    QVERIFY(!copy.Control.Connected);
    QVERIFY(PeerSeesTheEnd(*peer));
  }

  // "hi" and four blanks turn one character a tick and are back after six ticks.
  void TitleScrolls() {
    TCoreOverPlainWindow copy(Dir->path());
    TApplicationTitle::SetTitle("hi    ");
    const QList<QByteArray> expected{"i    h", "    hi", "   hi ", "  hi  ", " hi   ", "hi    "};
    for (const QByteArray& title : expected) {
      copy.Tick.TimerTimer();
      QCOMPARE(TApplicationTitle::Title(), title);
    }
  }

  void TitlesThatArrive_data() {
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QByteArray>("afterOneTick");
    const QByteArray longText = QByteArray(150, 'a') + QByteArray(150, 'b');
    QTest::newRow("the program's name") << QByteArray("Parlvox") << QByteArray("arlvox    P");
    QTest::newRow("empty") << QByteArray() << QByteArray("    ");
    QTest::newRow("300 characters") << longText << longText.mid(1, 254) + 'a';
  }
  void TitlesThatArrive() {
    QFETCH(QByteArray, received);
    QFETCH(QByteArray, afterOneTick);
    TCoreOverPlainWindow copy(Dir->path());
    copy.Listen();
    auto peer = PeerComesIn(copy);
    QVERIFY(peer);
    if (received.isEmpty()) {
      copy.Exchange.Receive(*copy.Control.ServerSocket.Connections().front());
    } else {
      peer->write(received);
    }
    QTRY_COMPARE(copy.Window.Lines.size(), 1);
    QCOMPARE(copy.Window.AttentionDrawn, 1);
    copy.Tick.TimerTimer();
    QCOMPARE(TApplicationTitle::Title(), afterOneTick);
  }

  // Only the program's own title stands still.
  void ProgramTitleStaysPut() {
    TCoreOverPlainWindow copy(Dir->path());
    Ticks(copy, 3);
    QCOMPARE(TApplicationTitle::Title(), QByteArray("Parlvox"));
  }

  // The real timer ticks every 200 ms once started; the core does not start it by itself.
  void TimerDrivesTheTick() {
    TCoreOverPlainWindow copy(Dir->path());
    QVERIFY(!copy.Core.PartsForTests().Timer.isActive());
    copy.Core.StartTimer();
    QCOMPARE(copy.Core.PartsForTests().Timer.interval(), 200);
    QTRY_COMPARE(copy.Window.ConnectButton, ConnectLook);
  }

 private:
  std::unique_ptr<QTemporaryDir> Dir;
};

QTEST_MAIN(TPeriodicTickTest)
#include "tst_PeriodicTick.moc"
