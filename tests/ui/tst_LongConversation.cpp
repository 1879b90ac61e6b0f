// A peer streams 2 GB of chat text into a real window at loopback speed: the view shows it to
// its last line, a copy and the log hold it exactly, and resident memory stays within a tenth
// of what arrived.

#include <QClipboard>
#include <QCryptographicHash>
#include <QtTest>
#include <atomic>
#include <cstring>
#include <thread>

#include "CodePage.h"
#include "PlainSocket.h"
#include "TestBoxes.h"
#include "TestMemory.h"
#include "TestPeers.h"
#include "WindowsInFolder.h"

namespace {

constexpr qint64 Megabyte = 1 << 20;
constexpr qint64 Streamed = 2048 * Megabyte;
constexpr qint64 PieceSize = Megabyte;
const QByteArray LastLine = "Ann: the last line";

// Lines of words and blanks, each ended by a lone LF: the CR LF the window adds after each
// received text is then the only CR in the conversation.
QByteArray ChatText(qint64 size) {
  QByteArray text;
  text.reserve(size);
  quint32 seed = 1;
  const auto next = [&seed](quint32 below) {
    seed = seed * 1664525 + 1013904223;
    return (seed >> 8) % below;
  };
  while (text.size() < size) {
    text += "Ann:";
    for (quint32 word = next(16); word > 0; --word)
      text += ' ' + QByteArray(next(12) + 1, char('a' + next(26)));
    text += '\n';
  }
  text.truncate(size);
  return text;
}

// One piece of the stream: the same chat text, told apart by its number at the start.
QByteArray StreamPiece(qint64 number) {
  static const QByteArray text = ChatText(PieceSize);
  QByteArray piece = text;
  const QByteArray label = "piece " + QByteArray::number(number) + ":";
  std::memcpy(piece.data(), label.constData(), size_t(label.size()));
  return piece;
}

// A peer on a thread of its own, writing as fast as the window reads, and hashing what it sent.
class TStreamingPeer {
 public:
  explicit TStreamingPeer(quint16 port) : Socket(ConnectPlainSocket(port)) {}
  ~TStreamingPeer() {
    if (Writer.joinable()) Writer.join();
    if (Socket >= 0) ::close(Socket);
  }

  bool Connected() const { return Socket >= 0; }

  void Start() {
    Writer = std::thread([this] {
      for (qint64 number = 0; number * PieceSize < Streamed; ++number) {
        const QByteArray piece = StreamPiece(number);
        Hash.addData(piece);
        if (!SendAll(piece)) return;
      }
      Done = true;
    });
  }
  bool SendAll(QByteArrayView bytes) {
    for (qsizetype at = 0; at < bytes.size();) {
      const ssize_t sent = ::send(Socket, bytes.data() + at, size_t(bytes.size() - at), 0);
      if (sent <= 0) return false;
      at += sent;
    }
    return true;
  }
  // What it sent, once it has sent all.
  QByteArray Sent() {
    Writer.join();
    return Done ? Hash.result() : QByteArray();
  }

 private:
  int Socket;
  std::thread Writer;
  std::atomic<bool> Done{false};
  QCryptographicHash Hash{QCryptographicHash::Sha1};
};

// Hashes of the conversation as it grows: whole, and without the CR LF added after each text,
// which leaves the streamed bytes. Each part is read once.
struct TConversationHashes {
  QCryptographicHash Whole{QCryptographicHash::Sha1};
  QCryptographicHash Streamed{QCryptographicHash::Sha1};
  qsizetype Hashed = 0;
  qint64 StreamedBytes = 0;

  void Take(const QByteArray& conversation) {
    const qsizetype end = conversation.size();
    Whole.addData(QByteArrayView(conversation).sliced(Hashed, end - Hashed));
    const char* data = conversation.constData();
    while (Hashed < end) {
      const auto* cr =
          static_cast<const char*>(std::memchr(data + Hashed, '\r', size_t(end - Hashed)));
      const qsizetype textEnd = cr ? cr - data : end;
      Streamed.addData(QByteArrayView(data + Hashed, textEnd - Hashed));
      StreamedBytes += textEnd - Hashed;
      Hashed = cr ? textEnd + 2 : end;
    }
  }
};

QByteArray HashOfFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha1);
  while (!file.atEnd()) hash.addData(file.read(8 * Megabyte));
  return hash.result();
}

QString Copied(QWidget* view, std::initializer_list<QKeyCombination> keys) {
  for (const QKeyCombination key : keys) QTest::keyClick(view, key.key(), key.keyboardModifiers());
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  return QGuiApplication::clipboard()->text();
}

}  // namespace

class TLongConversationTest : public QObject {
  Q_OBJECT

 private slots:
  void TwoGigabytesShownCopiedAndLogged() {
    // A box (the disk or the memory running short on a shared machine) ends the wait with
    // its text, where a real one would hold the test until it is killed.
    TBoxRecorder boxes;
    const quint16 port = FreePort();
    TWindowsInFolder copy(port, "ThisName=Bob\r\nLog=1\r\n");
    TConversationView& view = *Memo2Of(*copy.Form);
    QVERIFY(copy.Settings->LogChecked());
    const QByteArray& conversation = copy.Core().Conversation();
    TStreamingPeer peer(port);
    QVERIFY(peer.Connected());
    QTRY_VERIFY(copy.Parts().Control.ServerSide);
    const qint64 before = ResidentBytes();
    QVERIFY(before > 0);

    TConversationHashes hashes;
    qint64 peak = 0;
    peer.Start();
    QVERIFY(QTest::qWaitFor(
        [&] {
          hashes.Take(conversation);
          peak = std::max(peak, ResidentBytes() - before);
          return hashes.StreamedBytes >= Streamed || !boxes.Boxes.isEmpty();
        },
        240000));
    QVERIFY2(boxes.Boxes.isEmpty(), qPrintable(boxes.Texts().join(QStringLiteral("; "))));
    QCOMPARE(hashes.StreamedBytes, Streamed);
    QCOMPARE(peer.Sent(), hashes.Streamed.result());
    QVERIFY(peer.SendAll(LastLine));
    QTRY_VERIFY(conversation.endsWith(LastLine + "\r\n"));
    hashes.Take(conversation);
    QTRY_VERIFY(!view.Refreshing());
    const qint64 received = ResidentBytes() - before;

    // Shown to its last line.
    QVERIFY(view.AtEnd());
    QCOMPARE(view.ShownLine(view.LineCount() - 1), QString::fromLatin1(LastLine));
    // Copied exactly, from the beginning, long out of memory, and from the end.
    view.setFocus();
    const QByteArray first = StreamPiece(0);
    const QByteArray firstLines = first.first(first.indexOf('\n', first.indexOf('\n') + 1));
    QCOMPARE(Copied(&view, {Qt::ControlModifier | Qt::Key_Home, Qt::ShiftModifier | Qt::Key_Down,
                            Qt::ShiftModifier | Qt::Key_End}),
             FromCodePage(firstLines));
    QCOMPARE(Copied(&view, {Qt::ControlModifier | Qt::Key_End, Qt::ShiftModifier | Qt::Key_Home}),
             QString::fromLatin1(LastLine));
    // Logged exactly.
    QCOMPARE(HashOfFile(copy.Dir.filePath("Bob.txt")), hashes.Whole.result());
    // Having read the whole conversation once leaves none of it resident after a tick.
    QSignalSpy ticked(&copy.Parts().Timer, &QTimer::timeout);
    QVERIFY(ticked.wait());
    const qint64 afterReading = ResidentBytes() - before;
    qInfo(
        "resident growth for %lld MB received: %lld MB at the end, %lld MB at most while "
        "receiving, %lld MB after reading it all once",
        Streamed / Megabyte, received / Megabyte, peak / Megabyte, afterReading / Megabyte);
    QVERIFY2(boxes.Boxes.isEmpty(), qPrintable(boxes.Texts().join(QStringLiteral("; "))));
    QVERIFY2(received < Streamed / 10, qPrintable(QString::number(received)));
    QVERIFY2(afterReading < Streamed / 10, qPrintable(QString::number(afterReading)));
  }
};

QTEST_MAIN(TLongConversationTest)
#include "tst_LongConversation.moc"
