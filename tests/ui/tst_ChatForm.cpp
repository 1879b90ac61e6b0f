// The main window on the offscreen platform over real loopback sockets: start-up with and
// without a settings file, a second copy on a taken port, the toolbar buttons and the input
// line, each driven as the user drives them.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <csignal>
#include <memory>
#include <optional>

#include "CodePage.h"
#include "ConnectTo.h"
#include "ConversationStore.h"
#include "ErrorBox.h"
#include "Favourites.h"
#include "Sockets.h"
#include "TestDialogs.h"
#include "TestErrors.h"
#include "TestPanelTexts.h"
#include "WindowsInFolder.h"
#include "main.h"

namespace {

// A box shown now through the modal seam: when it is a real one, the window it is the child
// of, and the box is closed as soon as it shows; nothing when no real box showed.
std::optional<QWidget*> ParentOfRealBox() {
  std::optional<QWidget*> parent;
  // The closing goes with it when no box showed.
  const QObject whileShowing;
  QTimer::singleShot(0, &whileShowing, [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box) return;
    parent = box->parentWidget();
    box->close();
  });
  TModalSeam::ShowBox({TBoxIcon::Warning, QStringLiteral("Warning"), QStringLiteral("Whose?")});
  return parent;
}

QWidget* ParentOfShownBox() {
  const std::optional<QWidget*> parent = ParentOfRealBox();
  if (!parent) QTest::qFail("no box showed", __FILE__, __LINE__);
  return parent.value_or(nullptr);
}

// Builds real chat windows in temporary set-ups, drives them with clicks, keys, signals and raw
// sockets, and checks the status panels, the conversation and what the far end of the connection
// sees. A typical test takes a free port, constructs the windows, connects a raw peer and waits
// with QTRY macros, because accepting, receiving and closing are noticed in the event loop. The
// message box recorder is renewed for each test and must exist before the windows, since a failed
// listen is reported while they start. The box count then tells whether the user was disturbed.
const QString ListeningText = QStringLiteral("Listening...");
// The version panel shows this text once the start-up listen has succeeded and DesignedVersionText
// when the port was taken, so the panel also tells how start-up went.
const QString VersionText = QStringLiteral("Korvane's Parlvox 1.0.3.2");
const QString DesignedVersionText = QStringLiteral("Korvane's Parlvox 1.0.1.1");

}  // namespace

// The ways out of the program: each hands the connections over as Exit does.
enum class TWayOut { Exit, TitleBar, TerminationSignal, SessionEnd };
// Lets the enum be a test data column; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(TWayOut)

class TChatFormTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { Boxes = std::make_unique<TBoxRecorder>(); }
  void cleanup() {
    ReleaseHeldErrors();
    Boxes.reset();
    TConversationStore::Seams = {};
  }

  void StartsWithoutSettingsFile_data() {
    QTest::addColumn<bool>("portTaken");
    QTest::newRow("port 1024 taken") << true;
    QTest::newRow("port 1024 free") << false;
  }

  // Without a settings file both sockets use port 1024. Whether it is free is settled by the
  // test, not by the machine: in a network of its own the test holds the port or nobody does
  // (outside it, another program may hold 1024 for a moment only and let go before the copy
  // listens).
  void StartsWithoutSettingsFile() {
    QFETCH(bool, portTaken);
    std::optional<TOwnNetwork> ownNetwork;
    ownNetwork.emplace();
    if (!ownNetwork->Made()) {
      ownNetwork.reset();
      if (!portTaken) QSKIP("a network of the test's own needs root's privilege");
    }
    QTcpServer holder;
    if (portTaken) {
      // Outside a network of its own, when even this fails another program holds the port:
      // taken all the same.
      const bool held = holder.listen(QHostAddress::AnyIPv4, 1024);
      if (ownNetwork) QVERIFY2(held, qPrintable(holder.errorString()));
    }
    TWindowsInFolder copy(std::nullopt);
    TChatForm& form = *copy.Form;
    QCOMPARE(copy.Core().PortInUse(), 1024);
    QCOMPARE(copy.Parts().Control.ClientSocket.Port(), 1024);
    QCOMPARE(Memo2Of(form)->font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(Memo2Of(form)->font().pointSize(), 9);
    if (portTaken) {
      QCOMPARE(Boxes->Boxes.size(), 1);
      QVERIFY2(IsTakenPortError(Boxes->Boxes[0].Text), qPrintable(Boxes->Boxes[0].Text));
      QCOMPARE(PanelTextOf(form, TStatusPanel::Version), DesignedVersionText);
      QVERIFY(!copy.Parts().Control.ServerSocket.Active());
    } else {
      QVERIFY(copy.Parts().Control.ServerSocket.Active());
      QCOMPARE(copy.Parts().Control.ServerSocket.ListeningPort(), quint16(1024));
      QCOMPARE(PanelTextOf(form, TStatusPanel::Listening), ListeningText);
      QCOMPARE(PanelTextOf(form, TStatusPanel::Version), VersionText);
      QVERIFY(Boxes->Boxes.isEmpty());
      auto peer = ConnectRawPeer(1024);
      QVERIFY(peer);
      QTRY_COMPARE(PanelTextOf(form, TStatusPanel::Connection), ConnectedTo("127.0.0.1"));
    }
  }

  void ListensOnStoredPort() {
    const quint16 port = FreePort();
    TWindowsInFolder copy(port);
    TChatForm& form = *copy.Form;
    QCOMPARE(PanelTextOf(form, TStatusPanel::Version), VersionText);
    QCOMPARE(PanelTextOf(form, TStatusPanel::Listening), ListeningText);
    QCOMPARE(PanelTextOf(form, TStatusPanel::Connection), NotConnected);
    QVERIFY(!copy.Parts().Control.Connected);

    auto peer = ConnectRawPeer(port);
    QVERIFY(peer);
    QTRY_COMPARE(PanelTextOf(form, TStatusPanel::Connection), ConnectedTo("127.0.0.1"));
    QVERIFY(copy.Parts().Control.Connected);
    QVERIFY(copy.Parts().Control.ServerSide);
    QVERIFY(Boxes->Boxes.isEmpty());
  }

  // A box is the child of the dialog open when it shows, else of the main window, so that a
  // desktop keeps it with that window (Wayland's compositors place and list a window without
  // a parent apart from the others). Boxes are real while the main window lives.
  void BoxesBelongToTheirWindow() {
    Boxes.reset();
    QWidget* inSettings = nullptr;
    {
      TWindowsInFolder copy(FreePort());
      QWidget* main = copy.Form;
      QCOMPARE(ParentOfShownBox(), main);
      ShowAndAnswer(*copy.Settings, [&](TFormSettings&) { inSettings = ParentOfShownBox(); });
      QCOMPARE(inSettings, static_cast<QWidget*>(copy.Settings));
      QCOMPARE(ParentOfShownBox(), main);
    }
    QCOMPARE(TModalDialogs::BoxOwner(), static_cast<QWidget*>(nullptr));
    QTest::ignoreMessage(QtWarningMsg, "Warning: Whose?");
    QVERIFY(!ParentOfRealBox());
  }

  void SecondCopyOnTakenPortStillConnectsOut() {
    const quint16 port = FreePort();
    TWindowsInFolder first(port);
    QVERIFY(first.Parts().Control.ServerSocket.Active());

    HoldErrors();
    TWindowsInFolder second(port);
    QVERIFY(Boxes->Boxes.isEmpty());
    ReleaseHeldErrors();
    QCOMPARE(Boxes->Boxes.size(), 1);
    QCOMPARE(Boxes->Boxes[0].Icon, TBoxIcon::Error);
    QVERIFY2(IsTakenPortError(Boxes->Boxes[0].Text), qPrintable(Boxes->Boxes[0].Text));
    TChatForm& form = *second.Form;
    QCOMPARE(PanelTextOf(form, TStatusPanel::Version), DesignedVersionText);
    QVERIFY(PanelTextOf(form, TStatusPanel::Listening) != ListeningText);
    QVERIFY(!second.Parts().Control.ServerSocket.Active());

    TDialogAnswer answer([](QDialog& shown) { AnswerConnectTo(shown, "127.0.0.1"); });
    QTest::mouseClick(ButtonOf(form, "ToolButton1"), Qt::LeftButton);
    QTRY_COMPARE(PanelTextOf(*first.Form, TStatusPanel::Connection), ConnectedTo("127.0.0.1"));
    QTRY_COMPARE(PanelTextOf(form, TStatusPanel::Connection),
                 ConnectedTo(FromCodePage(ReverseLookup("127.0.0.1"))));
    QVERIFY(second.Parts().Control.Connected);
    QVERIFY(!second.Parts().Control.ServerSide);
    QVERIFY(first.Parts().Control.ServerSide);

    second.Core().UserStrings().ThisName = "Ann";
    second.Type("hello");
    QCOMPARE(Edit1Of(form)->text(), QString());
    QCOMPARE(Memo2Of(form)->Text(), QStringLiteral("Ann: hello"));
    QTRY_COMPARE(Memo2Of(*first.Form)->Text(), QStringLiteral("Ann: hello"));
    QCOMPARE(first.Core().Conversation(), QByteArray("Ann: hello\r\n"));
    QCOMPARE(Boxes->Boxes.size(), 1);
  }

  void EnterWithoutConnectionWarns() {
    TWindowsInFolder copy(FreePort());
    TChatForm& form = *copy.Form;
    copy.Core().UserStrings().ThisName = "Ann";
    copy.Type("anyone?");
    QCOMPARE(Boxes->Boxes.size(), 1);
    QCOMPARE(Boxes->Boxes[0].Icon, TBoxIcon::Warning);
    QCOMPARE(Boxes->Boxes[0].Caption, QStringLiteral("Warning"));
    QCOMPARE(Boxes->Boxes[0].Text, QStringLiteral("Message not sent, no connection!"));
    QCOMPARE(Memo2Of(form)->Text(), QStringLiteral("Ann: anyone?"));
    QCOMPARE(Edit1Of(form)->text(), QString());
  }

  void SentLineLeavesNoUndoHistory() {
    TWindowsInFolder copy(FreePort());
    TChatForm& form = *copy.Form;
    copy.Core().UserStrings().ThisName = "Ann";
    auto peer = ConnectRawPeer(copy.Parts().Control.ServerSocket.ListeningPort());
    QVERIFY(peer);
    QTRY_VERIFY(copy.Parts().Control.ServerSide);

    // A pasted line: the paste itself may be undone until the line is sent.
    const QString line(1024 * 1024, QChar('p'));
    Edit1Of(form)->insert(line);
    QVERIFY(Edit1Of(form)->isUndoAvailable());
    QTest::keyClick(Edit1Of(form), Qt::Key_Return);
    QCOMPARE(Edit1Of(form)->text(), QString());
    QVERIFY(!Edit1Of(form)->isUndoAvailable());
    const QByteArray sent = "Ann: " + line.toLatin1();
    QCOMPARE(ReadExactly(*peer, sent.size()), sent);

    // What is typed after a send undoes back to the empty line, never to the sent one.
    QTest::keyClicks(Edit1Of(form), "next");
    Edit1Of(form)->undo();
    QCOMPARE(Edit1Of(form)->text(), QString());
    QVERIFY(!Edit1Of(form)->isUndoAvailable());
    QVERIFY(Boxes->Boxes.isEmpty());
  }

  // Ctrl+L clicks the toggle, which changes first as under the mouse.
  void ListenToggleClosesAndReopens_data() {
    QTest::addColumn<bool>("byKeys");
    QTest::newRow("clicked") << false;
    QTest::newRow("Ctrl+L") << true;
  }
  void ListenToggleClosesAndReopens() {
    QFETCH(bool, byKeys);
    const quint16 port = FreePort();
    TWindowsInFolder copy(port);
    TChatForm& form = *copy.Form;
    auto peer = ConnectRawPeer(port);
    QVERIFY(peer);
    QTRY_VERIFY(copy.Parts().Control.ServerSide);
    QVERIFY(!byKeys || copy.Activate(Edit1Of(form)));
    const auto toggle = [&] {
      if (byKeys) {
        copy.Press(Qt::CTRL | Qt::Key_L);
      } else {
        QTest::mouseClick(ButtonOf(form, "ToolButton8"), Qt::LeftButton);
      }
    };

    toggle();
    QVERIFY(!ButtonOf(form, "ToolButton8")->isChecked());
    QVERIFY(!copy.Parts().Control.ServerSocket.Active());
    QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(!copy.Parts().Control.Connected);
    QCOMPARE(PanelTextOf(form, TStatusPanel::Connection), NotConnected);
    QTcpSocket refused;
    QSignalSpy failed(&refused, &QAbstractSocket::errorOccurred);
    refused.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(failed.wait(5000));
    QCOMPARE(refused.error(), QAbstractSocket::ConnectionRefusedError);

    toggle();
    QVERIFY(ButtonOf(form, "ToolButton8")->isChecked());
    QVERIFY(copy.Parts().Control.ServerSocket.Active());
    QCOMPARE(PanelTextOf(form, TStatusPanel::Listening), ListeningText);
    auto again = ConnectRawPeer(port);
    QVERIFY(again);
    QTRY_COMPARE(PanelTextOf(form, TStatusPanel::Connection), ConnectedTo("127.0.0.1"));
    QVERIFY(Boxes->Boxes.isEmpty());
  }

  void ExitClosesSockets_data() {
    QTest::addColumn<bool>("outgoing");
    QTest::addColumn<bool>("byKeys");
    QTest::newRow("peer came in through the listener") << false << false;
    QTest::newRow("connected out to the peer") << true << false;
    QTest::newRow("Ctrl+Q") << false << true;
  }
  void ExitClosesSockets() {
    QFETCH(bool, outgoing);
    QFETCH(bool, byKeys);
    const quint16 port = FreePort();
    TWindowsInFolder copy(port);
    TChatForm& form = *copy.Form;
    TRawServer farSide;
    QVERIFY(farSide.Listening());
    std::unique_ptr<QTcpSocket> peer;
    if (outgoing) {
      copy.ConnectOutToPort(farSide.Port());
      TDialogAnswer answer([](QDialog& shown) { AnswerConnectTo(shown, "127.0.0.1"); });
      QTest::mouseClick(ButtonOf(form, "ToolButton1"), Qt::LeftButton);
      peer = farSide.NextPeer();
    } else {
      peer = ConnectRawPeer(port);
    }
    QVERIFY(peer);
    QTRY_VERIFY(copy.Parts().Control.Connected);

    if (byKeys) {
      QVERIFY(copy.Activate(Memo2Of(form)));
      copy.Press(Qt::CTRL | Qt::Key_Q);
    } else {
      QTest::mouseClick(ButtonOf(form, "ToolButton7"), Qt::LeftButton);
    }
    QVERIFY(!form.isVisible());
    QVERIFY(!copy.Parts().Control.ServerSocket.Active());
    QVERIFY(!copy.Parts().Control.ClientSocket.Active());
    QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(!copy.Parts().Control.Connected);
    QCOMPARE(PanelTextOf(form, TStatusPanel::Connection), NotConnected);
    QVERIFY(Boxes->Boxes.isEmpty());
  }

  // Exit with many bytes still to send: a peer that reads gets them all, then the end.
  void ExitSendsWhatThePeerTakes() {
    TWindowsInFolder copy(FreePort());
    TChatForm& form = *copy.Form;
    auto peer = ConnectRawPeer(copy.Parts().Control.ServerSocket.ListeningPort());
    QVERIFY(peer);
    QTRY_VERIFY(copy.Parts().Control.ServerSide);
    const QByteArray sent(10 * 1024 * 1024, 's');
    copy.Parts().Control.SendingConnection()->SendText(sent);
    QTest::mouseClick(ButtonOf(form, "ToolButton7"), Qt::LeftButton);
    QCOMPARE(ReadExactly(*peer, sent.size()), sent);
    QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(peer->error(), QAbstractSocket::RemoteHostClosedError);
  }

  void EveryWayOutResetsWhatCannotLeave_data() {
    QTest::addColumn<TWayOut>("wayOut");
    QTest::addColumn<int>("signal");
    QTest::newRow("Exit") << TWayOut::Exit << 0;
    // What the window manager's close (the title bar, Alt+F4) comes to.
    QTest::newRow("title bar") << TWayOut::TitleBar << 0;
    QTest::newRow("SIGTERM") << TWayOut::TerminationSignal << SIGTERM;
    // Ctrl+C in the terminal that started the program.
    QTest::newRow("SIGINT") << TWayOut::TerminationSignal << SIGINT;
    // The terminal closed.
    QTest::newRow("SIGHUP") << TWayOut::TerminationSignal << SIGHUP;
    QTest::newRow("session's end") << TWayOut::SessionEnd << 0;
  }

  // Eight pasted lines of a megabyte for a peer that does not read while the program leaves:
  // the peer sees its connection break once it reads, never an orderly end after part of the
  // bytes.
  void EveryWayOutResetsWhatCannotLeave() {
    QFETCH(TWayOut, wayOut);
    QFETCH(int, signal);
    constexpr int Lines = 8;
    constexpr qsizetype LineSize = 1024 * 1024;
    TWindowsInFolder copy(FreePort());
    TChatForm& form = *copy.Form;
    THighPeers peer(1, 0);
    peer.Connect(0, copy.Parts().Control.ServerSocket.ListeningPort());
    QTRY_VERIFY(copy.Parts().Control.ServerSide);
    qsizetype sent = 0;
    for (int line = 0; line < Lines; ++line) {
      Edit1Of(form)->setText(QString(LineSize, QChar('a' + line)));
      QTest::keyClick(Edit1Of(form), Qt::Key_Return);
      sent += LineSize + 2;
    }
    QVERIFY(copy.Parts().Control.SendingConnection()->HasUnsentBytes());

    switch (wayOut) {
      case TWayOut::Exit:
        QTest::mouseClick(ButtonOf(form, "ToolButton7"), Qt::LeftButton);
        break;
      case TWayOut::TitleBar:
        QVERIFY(form.close());
        break;
      case TWayOut::TerminationSignal:
        QCOMPARE(::kill(::getpid(), signal), 0);
        QTRY_VERIFY(!form.isVisible());
        break;
      case TWayOut::SessionEnd:
        // The session manager's end comes as the application's quit.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        qApp->exec();
        break;
    }
    QVERIFY(!copy.Parts().Control.ServerSocket.Active());

    qsizetype received = 0;
    int error = 0;
    for (;;) {
      pollfd readable{peer.Descriptor(0), POLLIN, 0};
      QVERIFY(::poll(&readable, 1, 5000) == 1);
      char buffer[65536];
      const ssize_t read = ::recv(peer.Descriptor(0), buffer, sizeof buffer, 0);
      if (read > 0) {
        received += read;
        continue;
      }
      error = read < 0 ? errno : 0;
      break;
    }
    QCOMPARE(error, ECONNRESET);
    QVERIFY(received < sent);
  }

  // Memory holds no more of the conversation: the view shows it from its new first line.
  void ViewShowsWhatStayed() {
    const QTemporaryDir cache;
    const auto restore =
        qScopeGuard([saved = qgetenv("XDG_CACHE_HOME")] { qputenv("XDG_CACHE_HOME", saved); });
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    TConversationStore::Seams.MappingsReadOtherBytes = true;
    TConversationStore::Seams.MemoryLimit = 64 * 1024;
    const quint16 port = FreePort();
    TWindowsInFolder copy(port);
    auto peer = ConnectRawPeer(port);
    QVERIFY(peer);
    QTRY_VERIFY(copy.Parts().Control.ServerSide);
    for (int line = 0; line < 40; ++line) {
      const QByteArray text =
          QByteArray::number(line) + ':' + QByteArray(4000, char('a' + line % 26));
      peer->write(text);
      QTRY_VERIFY(copy.Core().Conversation().endsWith(text + "\r\n"));
    }
    TConversationStore::Seams = {};
    const QByteArray& kept = copy.Core().Conversation();
    QVERIFY(!kept.startsWith("0:"));
    QTRY_COMPARE(Memo2Of(*copy.Form)->Text(),
                 QString::fromLatin1(kept.chopped(2)).replace("\r\n", "\n"));
    QCOMPARE(Boxes->Texts().filter("Memory is full").size(), 1);
  }

  void ReceivedTextIsPlain_data() {
    QTest::addColumn<QByteArray>("received");
    QTest::newRow("tags") << QByteArray("<b>x</b>");
    QTest::newRow("entity") << QByteArray("&lt;not a tag&gt;");
    QTest::newRow("picture") << QByteArray("<img src=\"x.png\">");
    QTest::newRow("long run without blanks") << QByteArray(5000, 'w');
  }
  void ReceivedTextIsPlain() {
    QFETCH(QByteArray, received);
    const quint16 port = FreePort();
    TWindowsInFolder copy(port);
    auto peer = ConnectRawPeer(port);
    QVERIFY(peer);
    QTRY_VERIFY(copy.Parts().Control.ServerSide);
    peer->write(received);
    QTRY_COMPARE(Memo2Of(*copy.Form)->Text(), QString::fromLatin1(received));
    QCOMPARE(copy.Core().Conversation(), received + "\r\n");
  }

  // A peer streams without pause, as fast as the window takes it; a line typed while the stream
  // is still coming reaches the peer before the stream ends, and every streamed byte is shown.
  void LineTypedDuringAStreamGoesOut() {
    constexpr qint64 Streamed = 100 << 20;
    constexpr qint64 Piece = 64 << 10;
    const quint16 port = FreePort();
    TWindowsInFolder copy(port);
    auto peer = ConnectRawPeer(port);
    QVERIFY(peer);
    QTRY_VERIFY(copy.Parts().Control.ServerSide);
    copy.Core().UserStrings().ThisName = "Ann";
    const QByteArray piece(Piece, 's');
    qint64 sent = 0;
    const auto sendMore = [&] {
      for (; sent < Streamed && peer->bytesToWrite() < Piece; sent += Piece) peer->write(piece);
    };
    connect(peer.get(), &QTcpSocket::bytesWritten, this, sendMore);
    sendMore();
    const QByteArray& conversation = copy.Core().Conversation();
    QTRY_VERIFY_WITH_TIMEOUT(conversation.size() > Streamed / 4, 60000);
    copy.Type("hello");
    QByteArray answer;
    QTRY_VERIFY((answer += peer->readAll()) == "Ann: hello");
    QVERIFY(conversation.size() < Streamed);
    QTRY_VERIFY_WITH_TIMEOUT(sent == Streamed && peer->bytesToWrite() == 0, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(conversation.count('s'), Streamed, 60000);
    QVERIFY(conversation.contains("\r\nAnn: hello\r\n"));
    QTRY_VERIFY(!Memo2Of(*copy.Form)->Refreshing());
    QVERIFY(Memo2Of(*copy.Form)->AtEnd());
  }

 private:
  std::unique_ptr<TBoxRecorder> Boxes;
};

QTEST_MAIN(TChatFormTest)
#include "tst_ChatForm.moc"
