// Sending and receiving over real loopback sockets, the conversation view and its log.

#include <QFile>

#include "ApplicationTitle.h"
#include "ConversationStore.h"
#include "CoreOverPlainWindow.h"
#include "TestErrors.h"
#include "TestFiles.h"

namespace {

QByteArray ViewText(const TPlainWindow& window) {
  QByteArray text;
  for (const QByteArray& line : window.Lines) text += line + "\r\n";
  return text;
}

}  // namespace

class TMessageExchangeTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    Dir = std::make_unique<QTemporaryDir>();
    // A store passed over its folder goes to the test's cache folder, not the user's.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(Dir->filePath("cache")));
  }
  void cleanup() { TConversationStore::Seams = {}; }

  // The wire carries the message text and nothing else, on either kind of link.
  void WireBytes_data() {
    QTest::addColumn<bool>("outgoing");
    QTest::newRow("accepted link") << false;
    QTest::newRow("outgoing link") << true;
  }
  void WireBytes() {
    QFETCH(bool, outgoing);
    TBoxRecorder boxes;
    TCoreOverPlainWindow ann(Dir->path(), "Ann");
    TRawServer far;
    std::unique_ptr<QTcpSocket> peer;
    if (outgoing) {
      QVERIFY(far.Listening());
      peer = ConnectOut(ann, far);
    } else {
      ann.Listen();
      peer = ConnectRawPeer(ann.Port());
    }
    QVERIFY(peer);
    QTRY_VERIFY(ann.Control.Connected);
    ann.Type("hello");
    QCOMPARE(ReadExactly(*peer, 10), QByteArray::fromHex("416E6E3A2068656C6C6F"));
    QCOMPARE(ann.Window.Lines, QByteArrayList{"Ann: hello"});
    QVERIFY(ann.Window.Input.isEmpty());
    QVERIFY(boxes.Boxes.isEmpty());
    // Nothing else follows: no terminator, no keep-alive.
    QVERIFY(!peer->waitForReadyRead(200));
  }

  // Received bytes are shown, set as the title and logged unchanged; a byte 0 ends the text.
  void EveryByteValueArrives_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("bytes 1 to 255") << AllNonZeroBytes() << AllNonZeroBytes();
    QTest::newRow("byte 0 inside") << QByteArray("ab\0cd", 5) << QByteArray("ab");
    QTest::newRow("byte 0 first") << QByteArray("\0xyz", 4) << QByteArray();
  }
  void EveryByteValueArrives() {
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, shown);
    TCoreOverPlainWindow ann(Dir->path());
    ann.Window.Log = true;
    ann.Listen();
    auto peer = ConnectRawPeer(ann.Port());
    QTRY_VERIFY(ann.Control.Connected);
    peer->write(sent);
    QTRY_COMPARE(ann.Window.Lines.size(), 1);
    QCOMPARE(ann.Window.Lines[0], shown);
    // The desktop holds at most 255 characters of a title.
    QCOMPARE(TApplicationTitle::Title(), (shown + "    ").left(255));
    QCOMPARE(ReadFile(Dir->filePath("Ann.txt")), shown + "\r\n");
  }

  // A 10 MB burst arrives whole, in as many texts as the network made of it.
  void LargeBurst() {
    TCoreOverPlainWindow ann(Dir->path());
    ann.Window.Log = true;
    ann.Listen();
    auto peer = ConnectRawPeer(ann.Port());
    QTRY_VERIFY(ann.Control.Connected);
    QByteArray burst(10 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < burst.size(); ++i) burst[i] = static_cast<char>('a' + i % 26);
    peer->write(burst);
    qsizetype received = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        (received = std::accumulate(ann.Window.Lines.begin(), ann.Window.Lines.end(), qsizetype(0),
                                    [](qsizetype sum, const QByteArray& line) {
                                      return sum + line.size();
                                    })) == burst.size(),
        30000);
    QCOMPARE(ann.Window.Lines.join(), burst);
    QCOMPARE(ann.Exchange.Conversation(), ViewText(ann.Window));
    QCOMPARE(ReadFile(Dir->filePath("Ann.txt")), ann.Exchange.Conversation());
  }

  void SendingWithoutConnection() {
    TBoxRecorder boxes;
    TCoreOverPlainWindow ann(Dir->path());
    ann.Window.Log = true;
    ann.Type("anyone?");
    QCOMPARE(boxes.Boxes.size(), 1);
    QCOMPARE(boxes.Boxes[0].Caption, QStringLiteral("Warning"));
    QCOMPARE(boxes.Boxes[0].Text, QStringLiteral("Message not sent, no connection!"));
    QVERIFY(boxes.Boxes[0].Icon == TBoxIcon::Warning);
    QCOMPARE(ann.Window.Lines, QByteArrayList{"Ann: anyone?"});
    QCOMPARE(ReadFile(Dir->filePath("Ann.txt")), QByteArray("Ann: anyone?\r\n"));
    QVERIFY(ann.Window.Input.isEmpty());
  }

  void OtherKeysSendNothing() {
    TCoreOverPlainWindow ann(Dir->path());
    ann.Window.Input = "half a line";
    ann.Exchange.Memo1KeyDown(Qt::Key_A);
    QVERIFY(ann.Window.Lines.isEmpty());
    QCOMPARE(ann.Window.Input, QByteArray("half a line"));
  }

  // The log always holds the whole view: line by line, after logging is switched on late,
  // and under a new name after a change of name.
  void LogHoldsTheView() {
    TBoxRecorder boxes;
    TCoreOverPlainWindow ann(Dir->path());
    ann.Listen();
    auto peer = ConnectRawPeer(ann.Port());
    QTRY_VERIFY(ann.Control.Connected);
    ann.Type("before logging");
    peer->write("Bob: unlogged");
    QTRY_COMPARE(ann.Window.Lines.size(), 2);
    QVERIFY(!QFile::exists(Dir->filePath("Ann.txt")));

    ann.Window.Log = true;
    for (int i = 0; i < 5; ++i) {
      ann.Type("line " + QByteArray::number(i));
      QCOMPARE(ReadFile(Dir->filePath("Ann.txt")), ViewText(ann.Window));
      peer->write("Bob: answer " + QByteArray::number(i));
      QTRY_COMPARE(ann.Window.Lines.size(), 4 + 2 * i);
      QCOMPARE(ReadFile(Dir->filePath("Ann.txt")), ViewText(ann.Window));
    }

    const QByteArray annsLog = ReadFile(Dir->filePath("Ann.txt"));
    ann.Core.UserStrings().ThisName = "Anna";
    ann.Type("new name");
    QCOMPARE(ReadFile(Dir->filePath("Anna.txt")), ViewText(ann.Window));
    QCOMPARE(ReadFile(Dir->filePath("Ann.txt")), annsLog);

    // Back to the old name: that file is behind the view and is written whole again.
    ann.Core.UserStrings().ThisName = "Ann";
    ann.Type("old name");
    QCOMPARE(ReadFile(Dir->filePath("Ann.txt")), ViewText(ann.Window));
  }

  // A file changed behind the program's back is rewritten whole, never appended to.
  void LogChangedOutside() {
    TBoxRecorder boxes;
    TCoreOverPlainWindow ann(Dir->path());
    ann.Window.Log = true;
    ann.Type("one");
    QFile outside(Dir->filePath("Ann.txt"));
    QVERIFY(outside.open(QIODevice::Append));
    outside.write("scribbled\r\n");
    outside.close();
    ann.Type("two");
    QCOMPARE(ReadFile(Dir->filePath("Ann.txt")), ViewText(ann.Window));
  }

  void EmptyNameLogsToDotTxt() {
    TBoxRecorder boxes;
    TCoreOverPlainWindow nobody(Dir->path(), QByteArray());
    nobody.Window.Log = true;
    nobody.Type(QByteArray());
    QCOMPARE(nobody.Window.Lines, QByteArrayList{": "});
    QCOMPARE(ReadFile(Dir->filePath(".txt")), QByteArray(": \r\n"));
  }

  // A log that cannot be written stops the handler after the view: the input keeps its text.
  void LogFailures_data() {
    QTest::addColumn<QString>("logDirectory");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("error");
    QTest::newRow("folder missing")
        << "missing" << QByteArray("Ann") << "Cannot create file %1/missing/Ann.txt";
    QTest::newRow("name with a separator")
        << "" << QByteArray("a/b") << "Cannot create file %1/a/b.txt";
    QTest::newRow("name leading out of the folder")
        << "" << QByteArray("../escape") << "Cannot create file %1/../escape.txt";
    // The box names the name as it is: a byte 0 cuts no text short.
    QTest::newRow("name with a byte 0")
        << "" << QByteArray("Ann\0Bob", 7) << "Cannot create file %1/Ann\\0Bob.txt";
    QTest::newRow("disk full") << "" << QByteArray("Full") << "Stream write error";
  }
  void LogFailures() {
    QFETCH(QString, logDirectory);
    QFETCH(QByteArray, name);
    QFETCH(QString, error);
    TBoxRecorder boxes;
    TCoreOverPlainWindow ann(Dir->filePath(logDirectory), name);
    ann.Window.Log = true;
    ann.Window.Input = "kept";
    {
      // The disk fills up part way through the line.
      std::optional<TFileSizeLimit> full;
      if (name == "Full") full.emplace(4);
      QCOMPARE(ErrorOf([&] { ann.Exchange.Memo1KeyDown(EnterKey); }), error.arg(Dir->path()));
    }
    QCOMPARE(ann.Window.Lines, QByteArrayList{name + ": kept"});
    QCOMPARE(ann.Window.Input, QByteArray("kept"));
  }

  // A receiving copy that cannot write its log reports it and goes on receiving.
  void ReceiveWithFailingLog() {
    TBoxRecorder boxes;
    // The disk fills up part way through the line.
    const TFileSizeLimit diskFull(100);
    TCoreOverPlainWindow full(Dir->path(), "Full");
    full.Window.Log = true;
    full.Listen();
    auto peer = ConnectRawPeer(full.Port());
    QTRY_VERIFY(full.Control.Connected);
    const QByteArray longLine = "Bob: " + QByteArray(300, 'o');
    peer->write(longLine);
    QTRY_COMPARE(boxes.Texts(), QStringList{"Stream write error."});
    // The box is captioned with the title as the desktop shows it.
    QCOMPARE(boxes.Boxes[0].Caption, QString::fromLatin1(longLine.left(255)));
    full.Window.Log = false;
    peer->write("Bob: two");
    QTRY_COMPARE(full.Window.Lines, (QByteArrayList{longLine, "Bob: two"}));
  }

  // While the box of a failed arrival is open, each text the same peer sends is a line of
  // its own; the same error again opens no second box while the first one is open, nor right
  // after it was closed.
  void ArrivalsWhileABoxIsOpen() {
    TBoxRecorder boxes;
    TCoreOverPlainWindow ann(Dir->path(), "no/such/folder");
    ann.Window.Log = true;
    ann.Listen();
    auto peer = ConnectRawPeer(ann.Port());
    QVERIFY(peer);
    QTRY_VERIFY(ann.Control.Connected);
    QTcpSocket* raw = peer.get();
    bool sent = false;
    boxes.WhileShown = [&] {
      if (std::exchange(sent, true)) return;
      for (const QByteArray text : {"two", "three"}) {
        const qsizetype before = ann.Window.Lines.size();
        raw->write(text);
        QVERIFY(QTest::qWaitFor([&] { return ann.Window.Lines.size() > before; }));
      }
    };
    peer->write("one");
    QTRY_COMPARE(ann.Window.Lines, (QByteArrayList{"one", "two", "three"}));
    QCOMPARE(boxes.Boxes.size(), 1);
    QVERIFY2(boxes.Texts()[0].startsWith("Cannot create file "), qPrintable(boxes.Texts()[0]));

    // Right after the box was closed the same error shows none.
    peer->write("four");
    QTRY_COMPARE(ann.Window.Lines.last(), QByteArray("four"));
    QCOMPARE(boxes.Boxes.size(), 1);
  }

  // Lines typed while peers come and go reach the oldest peer still there.
  void PeersComeAndGoWhileTyping() {
    TBoxRecorder boxes;
    TCoreOverPlainWindow ann(Dir->path());
    ann.Listen();
    auto first = ConnectRawPeer(ann.Port());
    QTRY_COMPARE(ann.Control.ServerSocket.Connections().size(), std::size_t(1));
    auto second = ConnectRawPeer(ann.Port());
    QTRY_COMPARE(ann.Control.ServerSocket.Connections().size(), std::size_t(2));
    ann.Type("1");
    QCOMPARE(ReadExactly(*first, 6), QByteArray("Ann: 1"));
    second->write("Bob: from second");
    QTRY_COMPARE(ann.Window.Lines.last(), QByteArray("Bob: from second"));
    first->disconnectFromHost();
    QTRY_COMPARE(ann.Control.ServerSocket.Connections().size(), std::size_t(1));
    ann.Type("2");
    QCOMPARE(ReadExactly(*second, 6), QByteArray("Ann: 2"));
    second->disconnectFromHost();
    QTRY_VERIFY(!ann.Control.Connected);
    ann.Type("3");
    QCOMPARE(boxes.Texts(), QStringList{"Message not sent, no connection!"});
    QCOMPARE(ann.Window.Lines.last(), QByteArray("Ann: 3"));
  }

  // The log's disk fills midway: the write that finds it full fails with the box, and the
  // next one once there is room puts the whole conversation back.
  void LogDiskFillsMidway() {
    constexpr int Room = 4096;
    TBoxRecorder boxes;
    TCoreOverPlainWindow ann(Dir->path());
    ann.Window.Log = true;
    ann.Listen();
    auto peer = ConnectRawPeer(ann.Port());
    QVERIFY(peer);
    QTRY_VERIFY(ann.Control.Connected);
    const QByteArray line(100, 'x');
    {
      const TFileSizeLimit full(Room);
      QString error;
      while (error.isEmpty() && ann.Exchange.Conversation().size() <= Room) {
        error = ErrorOf([&] { ann.Type(line); });
      }
      QCOMPARE(error, QStringLiteral("Stream write error"));
      QVERIFY(QFileInfo(Dir->filePath("Ann.txt")).size() <= Room);
      // A text that arrives meanwhile is shown, and its failed write says so in the box.
      peer->write("Bob: while full");
      QTRY_COMPARE(boxes.Texts(), QStringList{"Stream write error."});
      QCOMPARE(ann.Window.Lines.last(), QByteArray("Bob: while full"));
    }
    // The conversation's own file met the limit too and went to memory: the user learns it
    // once the log's error is told.
    const QString moved = ErrorOf([&] { ann.Type("room again"); });
    QVERIFY2(moved.endsWith("it is kept in memory from now on"), qPrintable(moved));
    QCOMPARE(ReadFile(Dir->filePath("Ann.txt")), ViewText(ann.Window));
    QCOMPARE(ann.Exchange.Conversation(), ViewText(ann.Window));
  }

  // The disk refuses the conversation's own file, and the cache folder's too: every line is
  // still kept and shown, and the user is told once, by the arrival that found the disk full.
  void ConversationDiskFills() {
    constexpr int Room = 64 * 1024;
    TBoxRecorder boxes;
    TCoreOverPlainWindow ann(Dir->path());
    ann.Listen();
    auto peer = ConnectRawPeer(ann.Port());
    QVERIFY(peer);
    QTRY_VERIFY(ann.Control.Connected);
    const TFileSizeLimit full(Room);
    for (int line = 0; line < 40; ++line) {
      const qsizetype shown = ann.Window.Lines.size();
      peer->write("Bob: " + QByteArray(5000, char('a' + line % 26)));
      QTRY_VERIFY(ann.Window.Lines.size() > shown);
    }
    QVERIFY(ann.Exchange.Conversation().size() > 3 * Room);
    QCOMPARE(boxes.Texts().size(), 1);
    QVERIFY2(boxes.Texts().front().startsWith(
                 QStringLiteral("The conversation cannot be kept in the program's folder %1 (File "
                                "too large) nor in the cache folder ")
                     .arg(Dir->path())) &&
                 boxes.Texts().front().endsWith("it is kept in memory from now on."),
             qPrintable(boxes.Texts().front()));
    QCOMPARE(ann.Exchange.Conversation(), ViewText(ann.Window));
    ann.Type("still here");
    QCOMPARE(ann.Window.Lines.last(), QByteArray("Ann: still here"));
    QCOMPARE(boxes.Texts().size(), 1);
  }

  // Neither a file nor memory holds more: the view lets its oldest lines go, told once by a
  // box, while the log keeps every line; every token is in the log, and the view's run of
  // them reaches the last one.
  void ShortMemoryLetsTheOldestGo() {
    constexpr int Lines = 200;
    TConversationStore::Seams.MappingsReadOtherBytes = true;
    TConversationStore::Seams.MemoryLimit = 256 * 1024;
    TBoxRecorder boxes;
    TCoreOverPlainWindow ann(Dir->path());
    ann.Window.Log = true;
    ann.Listen();
    auto peer = ConnectRawPeer(ann.Port());
    QVERIFY(peer);
    QTRY_VERIFY(ann.Control.Connected);
    QByteArray all;
    for (int line = 0; line < Lines; ++line) {
      QByteArray text;
      for (int token = 0; token < 500; ++token) {
        text += QByteArray::number(line * 500 + token).rightJustified(7, '0') + ';';
      }
      const qsizetype shown = ann.Window.Lines.size();
      peer->write(text);
      QTRY_VERIFY(ann.Window.Lines.size() > shown);
      all += text + "\r\n";
    }
    QCOMPARE(ReadFile(Dir->filePath("Ann.txt")), all);
    const QByteArray& kept = ann.Exchange.Conversation();
    QVERIFY(kept.size() < all.size() && all.endsWith(kept));
    QVERIFY(kept.startsWith(all.mid(all.indexOf("\r\n", all.size() - kept.size() - 2) + 2, 16)));
    QVERIFY(ann.Window.ShownAgain > 0);
    QCOMPARE(boxes.Texts().size(), 2);
    QVERIFY2(boxes.Texts()[0].endsWith("it is kept in memory from now on."),
             qPrintable(boxes.Texts()[0]));
    QVERIFY2(boxes.Texts()[1].startsWith("Memory is full: the oldest "),
             qPrintable(boxes.Texts()[1]));
  }

 private:
  std::unique_ptr<QTemporaryDir> Dir;
};

QTEST_GUILESS_MAIN(TMessageExchangeTest)
#include "tst_MessageExchange.moc"
