// Connection control over real loopback sockets: the flags, the status texts and what each
// operation opens and closes.

#include "CodePage.h"
#include "CoreOverPlainWindow.h"
#include "TestErrors.h"
#include "TestPanelTexts.h"

class TConnectionControlTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before each test function and each data row, so the folder of the previous
  // run is removed here, after the core that used it has gone out of scope.
  void init() { Dir = std::make_unique<QTemporaryDir>(); }

  void AcceptedPeerConnects() {
    TCoreOverPlainWindow copy(Dir->path());
    copy.Listen();
    QCOMPARE(copy.Window.Panel(TStatusPanel::Listening), QStringLiteral("Listening..."));
    auto peer = ConnectRawPeer(copy.Port());
    QVERIFY(peer);
    QTRY_VERIFY(copy.Control.Connected);
    QVERIFY(copy.Control.ServerSide);
    QCOMPARE(copy.Window.Panel(TStatusPanel::Connection), ConnectedTo("127.0.0.1"));
    peer->disconnectFromHost();
    QTRY_VERIFY(!copy.Control.Connected);
    QVERIFY(!copy.Control.ServerSide);
    QCOMPARE(copy.Window.Panel(TStatusPanel::Connection), NotConnected);
  }

  // Each link comes from an address of its own. Panel 0 names the link accepted last; when one
  // of several ends, the others still carry the lines and panel 0 names the oldest left.
  void RemainingLinkKeepsTheState() {
    TCoreOverPlainWindow copy(Dir->path());
    copy.Listen();
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
      peers.push_back(ConnectRawPeer(copy.Port(), QHostAddress(QString::fromLatin1(address))));
      QVERIFY(peers.back());
      QTRY_COMPARE(copy.Control.ServerSocket.Connections().size(), peers.size());
      QCOMPARE(copy.Window.Panel(TStatusPanel::Connection), ConnectedTo(address));
    }
    peers.front()->disconnectFromHost();
    QTRY_COMPARE(copy.Control.ServerSocket.Connections().size(), std::size_t(2));
    QVERIFY(copy.Control.Connected);
    QVERIFY(copy.Control.ServerSide);
    QCOMPARE(copy.Window.Panel(TStatusPanel::Connection), ConnectedTo("127.0.0.3"));
    copy.Type("still here");
    QCOMPARE(ReadExactly(*peers[1], 15), QByteArray("Ann: still here"));
  }

  // A peer that connects and resets at once: the reset is reported, then the link ends. The
  // same reset again right after the box was closed ends its link without a box.
  void PeerResetsAtOnce() {
    // Made before the core and so destroyed after it: the recorder is in place for the core's
    // whole life.
    TBoxRecorder boxes;
    TCoreOverPlainWindow copy(Dir->path());
    copy.Listen();
    for (int i = 0; i < 5; ++i) {
      auto peer = ConnectRawPeer(copy.Port());
      QVERIFY(peer);
      ResetConnection(*peer);
    }
    // Five resets, but the whole list must equal one text: the repeats add no box.
    QTRY_COMPARE(boxes.Texts(),
                 QStringList{QStringLiteral("Asynchronous socket error %1.").arg(ECONNRESET)});
    QTRY_VERIFY(copy.Control.ServerSocket.Connections().empty());
    QVERIFY(!copy.Control.Connected);
    QVERIFY(!copy.Control.ServerSide);
    QCOMPARE(copy.Window.Panel(TStatusPanel::Connection), NotConnected);
    // With no link left, a typed line still appears in the window under the user's name.
    copy.Type("after the resets");
    QCOMPARE(copy.Window.Lines.last(), QByteArray("Ann: after the resets"));
  }

  // An outgoing connection that breaks shows the error in panel 0, then ends.
  void OutgoingConnectionBreaks() {
    TBoxRecorder boxes;
    TCoreOverPlainWindow copy(Dir->path());
    TRawServer far;
    auto peer = ConnectOut(copy, far);
    QVERIFY(peer);
    QTRY_VERIFY(copy.Control.Connected);
    QStringList panels;
    // Every text is recorded, since the error is replaced by the next one and reading the panel
    // afterwards would show only the last. The hook is set once the link is up, so the list starts
    // with the break.
    copy.Window.OnPanelText = [&](TStatusPanel panel, const QString& text) {
      if (panel == TStatusPanel::Connection) panels << text;
    };
    ResetConnection(*peer);
    QTRY_VERIFY(!copy.Control.Connected);
    QCOMPARE(panels, (QStringList{"Error connecting to : 127.0.0.1", NotConnected}));
    QVERIFY(boxes.Boxes.isEmpty());
    QVERIFY(!copy.Control.ClientSocket.Active());
  }

  void FiftyPeersAtOnce() {
    // A peer that leaves while a line is on its way to it may be reset by its system.
    TBoxRecorder boxes;
    TCoreOverPlainWindow copy(Dir->path());
    copy.Listen();
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (int i = 0; i < 50; ++i) {
      peers.push_back(std::make_unique<QTcpSocket>());
      peers.back()->connectToHost(QHostAddress::LocalHost, copy.Port());
      // The system's queue holds five waiting peers: they come as fast as it takes them, as
      // a peer that finds it full tries again only a second later.
      if (i % 5 == 4)
        QTRY_COMPARE(copy.Control.ServerSocket.Connections().size(), std::size_t(i + 1));
    }
    QTRY_COMPARE_WITH_TIMEOUT(copy.Control.ServerSocket.Connections().size(), std::size_t(50),
                              10000);
    for (int i = 0; i < 50; ++i) peers[i]->write(QByteArray::number(i).rightJustified(3, '0'));
    QTRY_COMPARE_WITH_TIMEOUT(copy.Window.Lines.size(), 50, 10000);
    QByteArrayList lines = copy.Window.Lines;
    std::sort(lines.begin(), lines.end());
    for (int i = 0; i < 50; ++i) QCOMPARE(lines[i], QByteArray::number(i).rightJustified(3, '0'));
    // Peers leave from the oldest on while lines are typed: each goes to the oldest left.
    for (int i = 0; i < 49; ++i) {
      peers[i]->disconnectFromHost();
      QTRY_COMPARE(copy.Control.ServerSocket.Connections().size(), std::size_t(49 - i));
      copy.Type("to " + QByteArray::number(i + 1));
    }
    QCOMPARE(ReadExactly(*peers[49], 10), QByteArray("Ann: to 49"));
  }

  // With a link up, the connect button ends every link and keeps listening.
  void ConnectButtonEndsEveryLink() {
    TCoreOverPlainWindow copy(Dir->path());
    copy.Listen();
    TRawServer far;
    auto outgoingPeer = ConnectOut(copy, far);
    QVERIFY(outgoingPeer);
    auto incomingPeer = ConnectRawPeer(copy.Port());
    QTRY_VERIFY(copy.Control.ServerSide);
    QVERIFY(copy.Control.ClientSocket.Active());

    copy.Control.FileConnectItemClick();
    QCOMPARE(copy.Window.ConnectDialogShown, 1);
    // No wait here: the flags and the panel have changed by the time the click returns. The far
    // ends learn of it over the network, so their states are awaited.
    QVERIFY(!copy.Control.Connected);
    QVERIFY(!copy.Control.ServerSide);
    QCOMPARE(copy.Window.Panel(TStatusPanel::Connection), NotConnected);
    QTRY_COMPARE(outgoingPeer->state(), QAbstractSocket::UnconnectedState);
    QTRY_COMPARE(incomingPeer->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(copy.Control.ServerSocket.Active());
    // An active listener could still turn peers away; a fresh connection shows that it takes them.
    QVERIFY(ConnectRawPeer(copy.Port()));
  }

  void OutgoingConnection() {
    TCoreOverPlainWindow copy(Dir->path());
    TRawServer far;
    // The port has to be set before the click, because the handler starts the connection with the
    // port the socket holds.
    copy.Control.ClientSocket.SetPort(far.Port());
    copy.Window.ComputerToPick = "127.0.0.1";
    copy.Control.FileConnectItemClick();
    QCOMPARE(copy.Window.InputFocused, 1);
    auto peer = far.NextPeer();
    QVERIFY(peer);
    QTRY_VERIFY(copy.Control.Connected);
    QVERIFY(!copy.Control.ServerSide);
    // An outgoing link is named by the reverse lookup of the address, not by the address picked.
    // That name differs between machines, so the test does the same lookup instead of expecting a
    // fixed text.
    QCOMPARE(copy.Window.Panel(TStatusPanel::Connection),
             ConnectedTo(FromCodePage(ReverseLookup("127.0.0.1"))));
    peer->disconnectFromHost();
    QTRY_VERIFY(!copy.Control.Connected);
    QCOMPARE(copy.Window.Panel(TStatusPanel::Connection), NotConnected);
    QVERIFY(!copy.Control.ClientSocket.Active());
  }

  // How a failed attempt ends, in the panel and the flags; none shows a box.
  void FailedAttempts_data() {
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QString>("panel");
    // A failed lookup is followed by a disconnect; a refused connect leaves the error shown.
    QTest::newRow("empty host") << QByteArray() << NotConnected;
    // The two dots enclose an empty label, which no valid host name has, so the row doesn't depend
    // on what a name server knows.
    QTest::newRow("host name that cannot resolve") << QByteArray("no..such..host") << NotConnected;
    QTest::newRow("refused") << QByteArray("127.0.0.1")
                             << QStringLiteral("Error connecting to : 127.0.0.1");
  }
  void FailedAttempts() {
    QFETCH(QByteArray, host);
    QFETCH(QString, panel);
    TBoxRecorder boxes;
    TCoreOverPlainWindow copy(Dir->path());
    copy.Control.ClientSocket.SetPort(FreePort());
    copy.Window.ComputerToPick = host;
    copy.Control.FileConnectItemClick();
    // The attempt has to be over before the panel is read, or a text from before its end could
    // pass for the outcome.
    QTRY_VERIFY(!copy.Control.ClientSocket.Pending());
    QTRY_COMPARE(copy.Window.Panel(TStatusPanel::Connection), panel);
    QVERIFY(!copy.Control.Connected);
    QVERIFY(boxes.Boxes.isEmpty());
    QCOMPARE(copy.Window.InputFocused, 1);
  }

  void ChangingTheHostOfAnActiveSocket() {
    TBoxRecorder boxes;
    TCoreOverPlainWindow copy(Dir->path());
    TRawServer far;
    copy.Control.ClientSocket.SetPort(far.Port());
    copy.Core.UserStrings().FavIP = "LocalHost";
    copy.Window.ComputerToPick = "localhost";
    copy.Control.FileConnectItemClick();
    auto peer = far.NextPeer();
    QTRY_VERIFY(copy.Control.ClientSocket.Active());

    // The same host in other letters changes nothing.
    copy.Control.ToolButton3Click();
    QCOMPARE(copy.Window.InputFocused, 2);
    QVERIFY(copy.Control.ClientSocket.Active());

    copy.Core.UserStrings().FavIP = "127.0.0.1";
    QCOMPARE(ErrorOf([&] { copy.Control.ToolButton3Click(); }),
             QStringLiteral("Can't change value while socket is active"));
    QCOMPARE(copy.Window.InputFocused, 2);
    QVERIFY(copy.Control.ClientSocket.Active());
    QCOMPARE(copy.Control.ClientSocket.Host(), QByteArray("localhost"));
  }

  void ConnectFriendAsksForSettingsFirst() {
    TCoreOverPlainWindow copy(Dir->path());
    TRawServer far;
    copy.Control.ClientSocket.SetPort(far.Port());
    copy.Control.ToolButton3Click();
    QCOMPARE(copy.Window.SettingsDialogShown, 1);
    QVERIFY(!copy.Control.ClientSocket.Pending());
    QCOMPARE(copy.Window.InputFocused, 1);

    copy.Window.AnswerSettingsDialog = [&] { copy.Core.UserStrings().FavIP = "127.0.0.1"; };
    copy.Control.ToolButton3Click();
    auto peer = far.NextPeer();
    QVERIFY(peer);
    QTRY_VERIFY(copy.Control.Connected);
  }

  // The listen toggle: up closes the listener with its links, down listens again and ends
  // an outgoing connection.
  void ListenToggle() {
    TCoreOverPlainWindow copy(Dir->path());
    copy.Listen();
    const quint16 port = copy.Port();
    auto peer = ConnectRawPeer(port);
    QTRY_VERIFY(copy.Control.ServerSide);

    // The handler reads the toggle's position, so the test sets it first, as a real press would
    // have done.
    copy.Window.ListenDown = false;
    copy.Control.ToolButton8Click();
    QVERIFY(!copy.Control.ServerSocket.Active());
    QVERIFY(!copy.Control.Connected);
    QVERIFY(!copy.Control.ServerSide);
    QCOMPARE(copy.Window.Panel(TStatusPanel::Connection), NotConnected);
    QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);

    TRawServer far;
    auto outgoingPeer = ConnectOut(copy, far);
    QVERIFY(outgoingPeer);
    QTRY_VERIFY(copy.Control.Connected);

    copy.Window.ListenDown = true;
    // The panel is emptied so that the text checked below must have been written by this click and
    // not left from the first Listen.
    copy.Window.Panel(TStatusPanel::Listening).clear();
    copy.Control.ToolButton8Click();
    QVERIFY(!copy.Control.Connected);
    QCOMPARE(copy.Window.Panel(TStatusPanel::Connection), NotConnected);
    QCOMPARE(copy.Window.Panel(TStatusPanel::Listening), QStringLiteral("Listening..."));
    QVERIFY(copy.Control.ServerSocket.Active());
  }

  // A new port ends both links, gives both sockets the port and applies the listen toggle
  // again: the listener opens on the new port in Listening mode and stays closed otherwise.
  void ChangePort_data() {
    QTest::addColumn<bool>("listenDown");
    QTest::newRow("listening") << true;
    QTest::newRow("do not disturb") << false;
  }
  void ChangePort() {
    QFETCH(bool, listenDown);
    TCoreOverPlainWindow copy(Dir->path());
    copy.Listen();
    TRawServer far;
    auto outgoing = ConnectOut(copy, far);
    QVERIFY(outgoing);
    QTRY_VERIFY(copy.Control.Connected);
    auto accepted = ConnectRawPeer(copy.Port());
    QVERIFY(accepted);
    QTRY_VERIFY(copy.Control.ServerSide);

    // Only the position changes here, without a click: the listener is still open when ChangePort
    // runs and has to be closed by it in both rows.
    copy.Window.ListenDown = listenDown;
    const quint16 port = FreePort();
    copy.Control.ChangePort(port);
    QVERIFY(!copy.Control.Connected);
    QVERIFY(!copy.Control.ServerSide);
    QCOMPARE(copy.Window.Panel(TStatusPanel::Connection), NotConnected);
    QTRY_COMPARE(outgoing->state(), QAbstractSocket::UnconnectedState);
    QTRY_COMPARE(accepted->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(copy.Control.ServerSocket.Port(), qint32(port));
    QCOMPARE(copy.Control.ClientSocket.Port(), qint32(port));
    QCOMPARE(copy.Control.ServerSocket.Active(), listenDown);
    if (!listenDown) return;
    // Connecting on the new port shows that the listener really moved there, beyond reporting the
    // number.
    auto again = ConnectRawPeer(port);
    QVERIFY(again);
    QTRY_VERIFY(copy.Control.ServerSide);
  }

  void PortTaken() {
    QTcpServer holder;
    // Port 0 lets the system pick a free port, and holder keeps it taken until the test ends.
    QVERIFY(holder.listen(QHostAddress::AnyIPv4, 0));
    TCoreOverPlainWindow copy(Dir->path());
    copy.Control.ServerSocket.SetPort(holder.serverPort());
    const QString error = ErrorOf([&] { copy.Listen(); });
    QVERIFY2(IsTakenPortError(error), qPrintable(error));
    // The failed listen also leaves its mark in the listening panel, which must not claim
    // "Listening...".
    QCOMPARE(copy.Window.Panel(TStatusPanel::Listening), NotConnected);
    QVERIFY(!copy.Control.ServerSocket.Active());
  }

  void PortsRefusedWhileActive() {
    TCoreOverPlainWindow copy(Dir->path());
    copy.Listen();
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, copy.Control.ServerSocket.SetPort(1));
    copy.Control.CloseSockets();
    // Once the sockets are closed the same call is accepted. The port is only stored, never
    // opened, so a low number needs no special rights.
    copy.Control.ServerSocket.SetPort(1);
    QCOMPARE(copy.Control.ServerSocket.Port(), 1);
  }

 private:
  std::unique_ptr<QTemporaryDir> Dir;
};

// No GUI application is created; the core application alone supplies the event loop that the
// sockets need.
QTEST_GUILESS_MAIN(TConnectionControlTest)
#include "tst_ConnectionControl.moc"
