// The conversation's bytes in an unlinked file: read back exactly, seen by nobody, left by no
// crash, kept in memory when the file fails, and never resident beyond the recent part.

#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

#include "ConversationStore.h"
#include "TestFiles.h"
#include "TestMemory.h"

namespace {

constexpr qsizetype Megabyte = 1 << 20;

// Bytes that differ from piece to piece, so that a piece out of place shows.
QByteArray Piece(int number, qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator generator(quint32(number) + 1);
  for (char& byte : bytes) byte = char(generator.bounded(256));
  return bytes;
}

QStringList EntriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                QDir::NoDotAndDotDot);
}

// Reads every byte once, as the view's index does; the sum keeps the reads from being left out.
quint64 ReadOnce(QByteArrayView bytes) {
  quint64 sum = 0;
  for (qsizetype at = 0; at < bytes.size(); at += 512) sum += uchar(bytes[at]);
  return sum;
}

}  // namespace

class TConversationStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { Dir = std::make_unique<QTemporaryDir>(); }

  // Pieces of every size come back as they went in, also across moves of a mapping that
  // outgrew its room; without a folder they stay in memory.
  void BytesComeBackExactly_data() {
    QTest::addColumn<bool>("folderExists");
    QTest::newRow("in the file") << true;
    QTest::newRow("no folder: in memory") << false;
  }
  void BytesComeBackExactly() {
    QFETCH(bool, folderExists);
    const QString folder = folderExists ? Dir->path() : Dir->filePath("missing");
    TConversationStore store(folder, 64 * 1024);
    QCOMPARE(store.InFile(), folderExists);
    QByteArray expected;
    for (int number = 0; number < 60; ++number) {
      const QByteArray piece = Piece(number, (qsizetype(number) * 7919) % (256 * 1024));
      store.AppendLine(piece);
      expected += piece + "\r\n";
      QCOMPARE(store.Bytes().size(), expected.size());
      QCOMPARE(store.Bytes().last(piece.size() + 2), piece + "\r\n");
    }
    QCOMPARE(store.Bytes(), expected);
    QCOMPARE(store.InFile(), folderExists);
    QVERIFY(!store.TakeWriteFault());
  }

  // The file has no name in the folder, and two stores there keep their own bytes.
  void FileIsSeenByNobody() {
    TConversationStore first(Dir->path());
    TConversationStore second(Dir->path());
    QVERIFY(first.InFile() && second.InFile());
    first.AppendLine("Ann: one");
    second.AppendLine("Bob: two");
    QCOMPARE(EntriesOf(Dir->path()), QStringList());
    QCOMPARE(first.Bytes(), QByteArray("Ann: one\r\n"));
    QCOMPARE(second.Bytes(), QByteArray("Bob: two\r\n"));
  }

  // A copy killed with its conversation in the file leaves nothing in the folder.
  void NothingIsLeftByACrash() {
    const pid_t child = fork();
    if (child == 0) {
      TConversationStore store(Dir->path());
      store.AppendLine(QByteArray(Megabyte, 'x'));
      ::raise(store.InFile() ? SIGKILL : SIGTERM);
    }
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGKILL);
    QCOMPARE(EntriesOf(Dir->path()), QStringList());
  }

  // A folder that refuses the file: the conversation stays in memory, as whole, and nothing
  // is told, since nothing failed that the user did.
  void FolderWithoutWritePermission() {
    QVERIFY(QFile::setPermissions(Dir->path(), QFile::ReadOwner | QFile::ExeOwner));
    TUnprivileged nobody;
    if (!nobody.InForce()) QSKIP("permission bits cannot be put in force here");
    TConversationStore store(Dir->path());
    QVERIFY(!store.InFile());
    store.AppendLine("Ann: hello");
    QCOMPARE(store.Bytes(), QByteArray("Ann: hello\r\n"));
    QVERIFY(!store.TakeWriteFault());
  }

  // A disk that fills up: the bytes move to memory, none lost, and the fault is told once.
  void FullDiskMovesTheBytesToMemory() {
    TConversationStore store(Dir->path());
    QVERIFY(store.InFile());
    TFileSizeLimit limit(Megabyte);
    QByteArray expected;
    for (int number = 0; number < 30; ++number) {
      const QByteArray piece = Piece(number, 100 * 1024);
      store.AppendLine(piece);
      expected += piece + "\r\n";
      QCOMPARE(store.TakeWriteFault(), number == 10);
    }
    QVERIFY(!store.InFile());
    QCOMPARE(store.Bytes(), expected);
  }

  // Appending and reading each piece once, as an arrival is indexed, and then reading the
  // whole once, leaves no more than the recent part and a tenth of the bytes resident.
  void ResidentMemoryStaysFlat() {
    constexpr qsizetype Total = 256 * Megabyte;
    TConversationStore store(Dir->path());
    QVERIFY(store.InFile());
    const QByteArray piece = Piece(0, Megabyte);
    const qint64 before = ResidentBytes();
    QVERIFY(before > 0);
    quint64 sum = 0;
    for (qsizetype appended = 0; appended < Total; appended += piece.size()) {
      store.AppendLine(piece);
      sum += ReadOnce(QByteArrayView(store.Bytes()).last(piece.size()));
    }
    const qint64 afterArrivals = ResidentBytes() - before;
    sum += ReadOnce(store.Bytes());
    store.DropReadPages();
    const qint64 afterWholeRead = ResidentBytes() - before;
    qInfo(
        "resident growth for %lld MB: %lld MB after the arrivals, %lld MB after reading all "
        "(sum %llu)",
        qint64(Total / Megabyte), afterArrivals / Megabyte, afterWholeRead / Megabyte,
        qulonglong(sum));
    QCOMPARE(store.Bytes().size(), Total + Total / piece.size() * 2);
    QVERIFY2(afterArrivals < Total / 10, qPrintable(QString::number(afterArrivals)));
    QVERIFY2(afterWholeRead < Total / 10, qPrintable(QString::number(afterWholeRead)));
  }

 private:
  std::unique_ptr<QTemporaryDir> Dir;
};

QTEST_GUILESS_MAIN(TConversationStoreTest)
#include "tst_ConversationStore.moc"
