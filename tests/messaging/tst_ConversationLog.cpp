// The conversation log's append shortcut over real files: it appends only to the very file it
// wrote last, and rewrites whole whatever has changed since, even when the size is the same;
// it writes nothing but a regular file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "ConversationLog.h"
#include "TestErrors.h"
#include "TestFiles.h"

namespace {

struct stat StatusOf(const QString& path) {
  struct stat status {};
  ::stat(QFile::encodeName(path).constData(), &status);
  return status;
}

// Sets the file's modification time to the nanosecond, so that no test depends on how fine
// the file system's clock is.
bool SetModified(const QString& path, const timespec& modified) {
  const timespec times[2] = {{0, UTIME_OMIT}, modified};
  return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

bool operator==(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

timespec Later(timespec time, qint64 nanoseconds) {
  time.tv_nsec += nanoseconds;
  time.tv_sec += time.tv_nsec / 1000000000;
  time.tv_nsec %= 1000000000;
  return time;
}

// What this process's descriptors name: their links in /proc.
QStringList OpenFiles() {
  QStringList named;
  for (const QFileInfo& link : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System)) {
    named << link.symLinkTarget();
  }
  return named;
}

const QByteArray First = "Ann: one\r\n";
const QByteArray Second = "Ann: one\r\nBob: two\r\n";
// As long as the first conversation, with other bytes.
const QByteArray Other = "Bob: uno\r\n";

}  // namespace

// How the file changed behind the log's back.
enum class TChange { Replaced, RewrittenInPlace };
Q_DECLARE_METATYPE(TChange)

class TConversationLogTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    Dir = std::make_unique<QTemporaryDir>();
    Path = Dir->filePath("Ann.txt");
  }

  // Written line by line, the file holds the same bytes as one full write of the whole.
  void AppendedLogEqualsFullRewrite() {
    TConversationLog log(Dir->path());
    QByteArray conversation;
    for (int i = 0; i < 20; ++i) {
      conversation += "Ann: line " + QByteArray::number(i) + " caf\xe9\r\n";
      log.Write("Ann", conversation);
      QCOMPARE(ReadFile(Path), conversation);
    }
    QTemporaryDir elsewhere;
    TConversationLog(elsewhere.path()).Write("Ann", conversation);
    QCOMPARE(ReadFile(Path), ReadFile(elsewhere.filePath("Ann.txt")));
  }

  // A burst far longer than one write of the log, appended and rewritten, lands whole and in
  // order, to the last byte.
  void LongBurstEqualsFullRewrite() {
    TConversationLog log(Dir->path());
    QByteArray conversation = First;
    log.Write("Ann", conversation);
    QByteArray burst;
    for (int i = 0; burst.size() < 5 * 1024 * 1024 + 7; ++i) {
      burst += "Bob: burst line " + QByteArray::number(i) + " caf\xe9\r\n";
    }
    conversation += burst;
    log.Write("Ann", conversation);
    QCOMPARE(ReadFile(Path), conversation);
    QTemporaryDir elsewhere;
    TConversationLog(elsewhere.path()).Write("Ann", conversation);
    QCOMPARE(ReadFile(elsewhere.filePath("Ann.txt")), conversation);
  }

  // While the file is the one last written, only the new bytes go to it: a byte changed
  // behind a stamp put back as it was stays. This is how far the shortcut trusts the file.
  void AppendsOnlyTheNewBytes() {
    TConversationLog log(Dir->path());
    log.Write("Ann", First);
    const struct stat before = StatusOf(Path);
    {
      QFile file(Path);
      QVERIFY(file.open(QIODevice::ReadWrite));
      QVERIFY(file.seek(0));
      QCOMPARE(file.write("a"), 1);
    }
    QVERIFY(SetModified(Path, before.st_mtim));
    QVERIFY(StatusOf(Path).st_mtim == before.st_mtim);
    log.Write("Ann", Second);
    QCOMPARE(ReadFile(Path), "a" + Second.mid(1));
  }

  // The conversation lets its oldest part go for want of memory: the file keeps it and gets
  // only the new lines; a file that has to be written anew holds what the conversation kept,
  // and takes the next lines after it.
  void KeepsWhatTheConversationLetGo() {
    TConversationLog log(Dir->path());
    log.Write("Ann", "one\r\ntwo\r\n");
    log.Write("Ann", "two\r\nthree\r\n", 5);
    QCOMPARE(ReadFile(Path), QByteArray("one\r\ntwo\r\nthree\r\n"));
    log.Write("Ann", "three\r\nfour\r\n", 10);
    QCOMPARE(ReadFile(Path), QByteArray("one\r\ntwo\r\nthree\r\nfour\r\n"));

    QVERIFY(QFile::remove(Path));
    log.Write("Ann", "four\r\nfive\r\n", 17);
    QCOMPARE(ReadFile(Path), QByteArray("four\r\nfive\r\n"));
    log.Write("Ann", "five\r\nsix\r\n", 23);
    QCOMPARE(ReadFile(Path), QByteArray("four\r\nfive\r\nsix\r\n"));
  }

  // Appends go to the file kept open since it was written; a file replaced or changed
  // underneath is let go for the new one, written whole, and the log's end closes it.
  void KeepsTheFileItWroteOpen() {
    auto log = std::make_unique<TConversationLog>(Dir->path());
    const qsizetype others = OpenFiles().size();
    QByteArray conversation = First;
    log->Write("Ann", conversation);
    QCOMPARE(OpenFiles().count(Path), 1);
    const ino_t written = StatusOf(Path).st_ino;
    for (int line = 0; line < 3; ++line) {
      conversation += "Bob: line " + QByteArray::number(line) + "\r\n";
      log->Write("Ann", conversation);
      QCOMPARE(StatusOf(Path).st_ino, written);
      QCOMPARE(ReadFile(Path), conversation);
    }
    const QString replacement = Dir->filePath("replacement");
    WriteFile(replacement, Other);
    QVERIFY(::rename(QFile::encodeName(replacement).constData(),
                     QFile::encodeName(Path).constData()) == 0);
    conversation += "Bob: after the replacement\r\n";
    log->Write("Ann", conversation);
    QCOMPARE(ReadFile(Path), conversation);
    WriteFile(Path, Other);
    conversation += "Bob: after a change\r\n";
    log->Write("Ann", conversation);
    QCOMPARE(ReadFile(Path), conversation);
    // One descriptor, the file's now: the replaced one is closed.
    QCOMPARE(OpenFiles().count(Path), 1);
    QCOMPARE(OpenFiles().size(), others + 1);
    log.reset();
    QCOMPARE(OpenFiles().size(), others);
  }

  // A write that failed part way leaves nobody sure of the file: the next is written whole.
  void AfterAShortWriteTheFileIsWrittenWhole() {
    TConversationLog log(Dir->path());
    log.Write("Ann", First);
    {
      const TFileSizeLimit full(First.size() + 4);
      QCOMPARE(ErrorOf([&] { log.Write("Ann", Second); }), QStringLiteral("Stream write error"));
    }
    log.Write("Ann", Second);
    QCOMPARE(ReadFile(Path), Second);
  }

  void ChangedFileIsRewrittenWhole_data() {
    QTest::addColumn<TChange>("change");
    QTest::addColumn<qint64>("laterNanoseconds");
    QTest::newRow("replaced by a new file, same size and time") << TChange::Replaced << qint64(0);
    QTest::newRow("rewritten in place, a second later")
        << TChange::RewrittenInPlace << qint64(1000000000);
    QTest::newRow("rewritten in place, a nanosecond later")
        << TChange::RewrittenInPlace << qint64(1);
  }
  void ChangedFileIsRewrittenWhole() {
    QFETCH(TChange, change);
    QFETCH(qint64, laterNanoseconds);
    TConversationLog log(Dir->path());
    log.Write("Ann", First);
    const struct stat before = StatusOf(Path);

    if (change == TChange::Replaced) {
      // Made beside the old file, so that it cannot get the old file's inode.
      const QString replacement = Dir->filePath("replacement");
      WriteFile(replacement, Other);
      QVERIFY(::rename(QFile::encodeName(replacement).constData(),
                       QFile::encodeName(Path).constData()) == 0);
    } else {
      WriteFile(Path, Other);
    }
    const timespec modified = Later(before.st_mtim, laterNanoseconds);
    QVERIFY(SetModified(Path, modified));

    // The file differs from the last write in exactly what the row says.
    const struct stat after = StatusOf(Path);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(after.st_dev, before.st_dev);
    QCOMPARE(after.st_ino != before.st_ino, change == TChange::Replaced);
    if (!(after.st_mtim == modified)) QSKIP("this file system does not keep that fine a time");
    QCOMPARE(after.st_mtim == before.st_mtim, laterNanoseconds == 0);

    log.Write("Ann", Second);
    QCOMPARE(ReadFile(Path), Second);
  }

  // Only a regular file is written: a pipe (with a reader or without), a device or a folder
  // where the log goes is refused at once, stays as it was, and once it is gone the next
  // write makes the file whole.
  void OnlyARegularFileIsWritten_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("reader");
    for (const QString& kind : KindsOtherThanFile())
      QTest::newRow(qPrintable(kind)) << kind << false;
    QTest::newRow("pipe with a reader") << QStringLiteral("pipe") << true;
  }
  void OnlyARegularFileIsWritten() {
    QFETCH(QString, kind);
    QFETCH(bool, reader);
    QVERIFY(MakeOtherThanFile(kind, Path));
    // With a reader a plain open of the pipe would not wait: the type refuses it.
    const int readEnd =
        reader ? ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
               : -1;
    QVERIFY(!reader || readEnd >= 0);
    TConversationLog log(Dir->path());
    QCOMPARE(ErrorOf([&] { log.Write("Ann", First); }), "Cannot create file " + Path);
    QVERIFY(IsStillOtherThanFile(kind, Path));
    if (readEnd >= 0) {
      char byte = 0;
      // Nothing went down the pipe.
      QVERIFY(::read(readEnd, &byte, 1) <= 0);
      ::close(readEnd);
    }
    QVERIFY(kind == "folder" ? QDir(Path).removeRecursively() : QFile::remove(Path));
    log.Write("Ann", Second);
    QCOMPARE(ReadFile(Path), Second);
  }

  // A disk that fills up part way through the write.
  void ShortWriteIsAStreamWriteError() {
    TConversationLog log(Dir->path());
    const TFileSizeLimit full(4);
    QCOMPARE(ErrorOf([&] { log.Write("Ann", First); }), QStringLiteral("Stream write error"));
  }

  // Whatever the name, the log is the file of that name in the program's folder: a name that
  // a path would read as something else (a resource, a home) stays a plain file name.
  void NameIsAFileInTheFolder_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("colon first") << QByteArray(":Ann");
    QTest::newRow("colon only") << QByteArray(":");
    QTest::newRow("tilde first") << QByteArray("~Ann");
    QTest::newRow("dot") << QByteArray(".");
  }
  void NameIsAFileInTheFolder() {
    QFETCH(QByteArray, name);
    TConversationLog log(Dir->path());
    log.Write(name, First);
    QCOMPARE(ReadFile(Dir->path() + '/' + QString::fromLatin1(name) + ".txt"), First);
  }

  // A file that is gone by the next write is written anew, whole.
  void RemovedFileIsWrittenAnew() {
    TConversationLog log(Dir->path());
    log.Write("Ann", First);
    QVERIFY(QFile::remove(Path));
    log.Write("Ann", Second);
    QCOMPARE(ReadFile(Path), Second);
  }

 private:
  std::unique_ptr<QTemporaryDir> Dir;
  QString Path;
};

QTEST_GUILESS_MAIN(TConversationLogTest)
#include "tst_ConversationLog.moc"
