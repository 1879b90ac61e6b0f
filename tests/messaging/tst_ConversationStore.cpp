// The conversation's bytes in an unlinked file: read back exactly, seen by nobody, left by no
// crash, moved to the cache folder or memory when a folder cannot keep them, the oldest let go
// and told only when memory runs short too, and never resident beyond the recent part.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <limits>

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

// The cache folder that a store made now uses.
QString CacheFolder() {
  return qEnvironmentVariable("XDG_CACHE_HOME") + "/parlvox";
}

// $XDG_CACHE_HOME set, or unset when empty, while it lives.
class TCacheHome {
 public:
  explicit TCacheHome(const QString& folder) : Saved(qgetenv("XDG_CACHE_HOME")) {
    if (folder.isEmpty()) {
      qunsetenv("XDG_CACHE_HOME");
    } else {
      qputenv("XDG_CACHE_HOME", QFile::encodeName(folder));
    }
  }
  ~TCacheHome() { qputenv("XDG_CACHE_HOME", Saved); }
  TCacheHome(const TCacheHome&) = delete;
  TCacheHome& operator=(const TCacheHome&) = delete;

 private:
  QByteArray Saved;
};

class TSeamsInForce {
 public:
  explicit TSeamsInForce(const TConversationStore::TSeams& seams) {
    TConversationStore::Seams = seams;
  }
  ~TSeamsInForce() { TConversationStore::Seams = {}; }
  TSeamsInForce(const TSeamsInForce&) = delete;
  TSeamsInForce& operator=(const TSeamsInForce&) = delete;
};

qint64 FreeBytes(const QString& folder) {
  struct statvfs space {};
  if (::statvfs(QFile::encodeName(folder).constData(), &space) != 0) return -1;
  return qint64(space.f_bavail) * qint64(space.f_frsize);
}

// The store's file in the folder, opened anew through the process's descriptors.
int OpenFileIn(const QString& folder) {
  for (const QFileInfo& open : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System)) {
    if (open.symLinkTarget().startsWith(folder + '/'))
      return ::open(QFile::encodeName(open.filePath()).constData(), O_RDONLY | O_CLOEXEC);
  }
  return -1;
}

// Whether the folder's file system sets blocks aside for a file beyond its size.
bool SetsBlocksAside(const QString& folder) {
  const int probe = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR, 0600);
  const bool sets = probe >= 0 && ::fallocate(probe, FALLOC_FL_KEEP_SIZE, 0, 1 << 20) == 0;
  if (probe >= 0) ::close(probe);
  return sets;
}

// A plain folder, or a file system of the test's own mounted there: read-only, or of 8 MB.
enum class TFolderKind { Plain, ReadOnly, Small };

class TTestFolder {
 public:
  TTestFolder(const QString& path, TFolderKind kind) : FolderPath(path) {
    if (!QDir().mkpath(path)) return;
    if (kind == TFolderKind::Plain) {
      IsReady = true;
      return;
    }
    // In a mount namespace of the test's own, so that no mount outlives it, even a crash.
    static const bool ownMounts = ::unshare(CLONE_NEWNS) == 0 &&
                                  ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    if (!ownMounts) return;
    const QByteArray name = QFile::encodeName(path);
    const unsigned long flags = kind == TFolderKind::ReadOnly ? MS_RDONLY : 0;
    Mounted = ::mount("parlvox-test", name.constData(), "tmpfs", flags, "size=8m,mode=0700") == 0;
    IsReady = Mounted;
  }
  ~TTestFolder() {
    if (Mounted) ::umount2(QFile::encodeName(FolderPath).constData(), MNT_DETACH);
  }
  TTestFolder(const TTestFolder&) = delete;
  TTestFolder& operator=(const TTestFolder&) = delete;

  bool Ready() const { return IsReady; }
  const QString& Path() const { return FolderPath; }

 private:
  QString FolderPath;
  bool Mounted = false;
  bool IsReady = false;
};

}  // namespace

Q_DECLARE_METATYPE(TFolderKind)
Q_DECLARE_METATYPE(TConversationStore::TSeams)

class TConversationStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    Dir = std::make_unique<QTemporaryDir>();
    // No store of a test goes to the user's own cache folder.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(Dir->filePath("cache-home")));
  }
  void cleanup() { TConversationStore::Seams = {}; }

  // Pieces of every size come back as they went in, also across moves of a mapping that
  // outgrew its room; without a folder they are kept in the cache folder.
  void BytesComeBackExactly_data() {
    QTest::addColumn<bool>("folderExists");
    QTest::newRow("in the file") << true;
    QTest::newRow("no folder: in the cache folder") << false;
  }
  void BytesComeBackExactly() {
    QFETCH(bool, folderExists);
    const QString folder = folderExists ? Dir->path() : Dir->filePath("missing");
    TConversationStore store(folder, 64 * 1024);
    QByteArray expected;
    for (int number = 0; number < 60; ++number) {
      const QByteArray piece = Piece(number, (qsizetype(number) * 7919) % (256 * 1024));
      store.AppendLine(piece);
      expected += piece + "\r\n";
      QCOMPARE(store.Bytes().size(), expected.size());
      QCOMPARE(store.Bytes().last(piece.size() + 2), piece + "\r\n");
    }
    QCOMPARE(store.Bytes(), expected);
    QCOMPARE(store.InFile(), true);
    QCOMPARE(store.Folder(), folderExists ? folder : CacheFolder());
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

  // The file and its folder are the user's alone.
  void FileIsPrivate() {
    TConversationStore store(Dir->path());
    store.AppendLine("Ann: one");
    QVERIFY(store.InFile());
    QList<QFileInfo> inFolder;
    for (const QFileInfo& open : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System)) {
      if (open.symLinkTarget().startsWith(Dir->path() + '/')) inFolder.append(open);
    }
    QCOMPARE(inFolder.size(), 1);
    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(inFolder.front().filePath()).constData(), &status), 0);
    QCOMPARE(status.st_mode & 07777, mode_t(0600));
    QCOMPARE(status.st_nlink, nlink_t(0));

    // Out of the program's folder, the cache folder is made for the user alone.
    const TCacheHome cache(Dir->filePath("cache"));
    TConversationStore elsewhere(Dir->filePath("missing"));
    QCOMPARE(elsewhere.Folder(), Dir->filePath("cache/parlvox"));
    QCOMPARE(QFileInfo(elsewhere.Folder()).permissions() & 0x0777,
             QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
  }

  // Blocks are set aside ahead of the writes, and the file's size stays that of the bytes kept,
  // within the margin on a small disk too.
  void BlocksSetAsideAheadKeepTheSize_data() {
    QTest::addColumn<TFolderKind>("kind");
    QTest::newRow("plain folder") << TFolderKind::Plain;
    QTest::newRow("small file system") << TFolderKind::Small;
  }
  void BlocksSetAsideAheadKeepTheSize() {
    QFETCH(TFolderKind, kind);
    TTestFolder folder(Dir->filePath("program"), kind);
    if (!folder.Ready()) QSKIP("no file systems of the test's own here");
    TConversationStore::TSeams margin;
    margin.FreeSpaceMargin = kind == TFolderKind::Small ? 4 * Megabyte : -1;
    const TSeamsInForce inForce(margin);
    TConversationStore store(folder.Path());
    const int file = OpenFileIn(folder.Path());
    QVERIFY(file >= 0);
    for (int number = 0; number < 40; ++number) {
      store.AppendLine(Piece(number, 100 * 1024));
      // The small disk's margin reached, the bytes moved on.
      if (store.Folder() != folder.Path()) break;
      struct stat status {};
      QCOMPARE(::fstat(file, &status), 0);
      QCOMPARE(qint64(status.st_size), qint64(store.Bytes().size()));
      if (number == 0 && kind == TFolderKind::Plain && SetsBlocksAside(folder.Path()))
        QVERIFY(qint64(status.st_blocks) * 512 > 2 * store.Bytes().size());
      if (margin.FreeSpaceMargin >= 0) QVERIFY(FreeBytes(folder.Path()) >= margin.FreeSpaceMargin);
    }
    ::close(file);
  }

  // Without $XDG_CACHE_HOME the cache folder is ~/.cache.
  void CacheFolderInHome() {
    const TCacheHome cache{QString()};
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(Dir->path()));
    TConversationStore store(Dir->filePath("missing"));
    qputenv("HOME", home);
    QCOMPARE(store.Folder(), Dir->filePath(".cache/parlvox"));
    store.AppendLine("Ann: one");
    QCOMPARE(store.Bytes(), QByteArray("Ann: one\r\n"));
    QCOMPARE(store.TakeNotice(), QStringLiteral("The conversation cannot be kept in the "
                                                "program's folder %1 (No such file or "
                                                "directory): it is kept in the cache folder %2 "
                                                "from now on")
                                     .arg(Dir->filePath("missing"), store.Folder()));
    QCOMPARE(store.TakeNotice(), QString());
  }

  // A stream of numbered tokens into folders that cannot keep it, each in its own way: every
  // token is in the conversation, or the one notice of memory's end tells that the oldest left.
  void EveryTokenKeptOrTold_data() {
    QTest::addColumn<TFolderKind>("programFolder");
    QTest::addColumn<TFolderKind>("cacheFolder");
    QTest::addColumn<TConversationStore::TSeams>("seams");
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("oldestLeave");
    // The places passed over, each told once.
    QTest::addColumn<int>("moves");
    using TSeams = TConversationStore::TSeams;
    const TSeams none;
    const TSeams full{false, false, 4 * Megabyte, -1};
    const TSeams noUnnamed{true, false, -1, -1};
    const TSeams mappingsLie{false, true, -1, -1};
    const TSeams shortMemory{false, false, -1, 3 * Megabyte};
    const TSeams fullAndShort{false, false, 4 * Megabyte, 3 * Megabyte};
    QTest::newRow("read-only folder")
        << TFolderKind::ReadOnly << TFolderKind::Plain << none << "cache" << false << 1;
    QTest::newRow("full with its margin, cache as well, memory short")
        << TFolderKind::Small << TFolderKind::Small << fullAndShort << "memory" << true << 2;
    QTest::newRow("full with its margin")
        << TFolderKind::Small << TFolderKind::Plain << full << "cache" << false << 1;
    QTest::newRow("no files without a name")
        << TFolderKind::Plain << TFolderKind::Plain << noUnnamed << "program" << false << 0;
    QTest::newRow("mappings read other bytes")
        << TFolderKind::Plain << TFolderKind::Plain << mappingsLie << "memory" << false << 1;
    QTest::newRow("both read-only, memory short")
        << TFolderKind::ReadOnly << TFolderKind::ReadOnly << shortMemory << "memory" << true << 1;
  }
  void EveryTokenKeptOrTold() {
    QFETCH(TFolderKind, programFolder);
    QFETCH(TFolderKind, cacheFolder);
    QFETCH(TConversationStore::TSeams, seams);
    QFETCH(QString, place);
    QFETCH(bool, oldestLeave);
    QFETCH(int, moves);
    constexpr int Lines = 12000;
    constexpr int TokensPerLine = 64;
    TTestFolder program(Dir->filePath("program"), programFolder);
    TTestFolder cache(Dir->filePath("cache"), cacheFolder);
    if (!program.Ready() || !cache.Ready()) QSKIP("no file systems of the test's own here");
    const TCacheHome cacheHome(cache.Path());
    const TSeamsInForce inForce(seams);

    TConversationStore store(program.Path());
    QStringList notices;
    qint64 leastRoom = std::numeric_limits<qint64>::max();
    for (int line = 0; line < Lines; ++line) {
      QByteArray text;
      for (int token = 0; token < TokensPerLine; ++token) {
        text += "token " + QByteArray::number(line * TokensPerLine + token).rightJustified(9, '0') +
                ';';
      }
      store.AppendLine(text);
      if (const QString notice = store.TakeNotice(); !notice.isEmpty()) notices.append(notice);
      if (store.InFile()) leastRoom = std::min(leastRoom, FreeBytes(store.Folder()));
    }
    const QString expectedFolder = place == "program" ? program.Path()
                                   : place == "cache" ? cache.Path() + "/parlvox"
                                                      : QString();
    QCOMPARE(store.Folder(), expectedFolder);
    // A margin kept: the file never took the file system's last free bytes.
    if (seams.FreeSpaceMargin >= 0)
      QVERIFY2(leastRoom >= seams.FreeSpaceMargin, qPrintable(QString::number(leastRoom)));

    // The tokens kept run without a gap to the last one sent.
    const QList<QByteArray> tokens = store.Bytes().split(';');
    QVERIFY(tokens.size() > 1);
    const qint64 first = tokens.front().mid(tokens.front().indexOf("token ") + 6).toLongLong();
    for (qsizetype at = 0; at + 1 < tokens.size(); ++at) {
      const QByteArray& token = tokens[at];
      QCOMPARE(token.mid(token.indexOf("token ") + 6).toLongLong(), first + at);
    }
    QCOMPARE(first + tokens.size() - 1, qint64(Lines) * TokensPerLine);
    QCOMPARE(store.Bytes().left(6), QByteArray("token "));

    // Each step is told once: the place, then memory's end when the oldest had to go.
    qInfo("told: %s", qPrintable(notices.join(QStringLiteral(" | "))));
    QCOMPARE(first > 0, oldestLeave);
    QCOMPARE(store.CutBytes() > 0, oldestLeave);
    QCOMPARE(notices.filter("Memory is full").size(), oldestLeave ? 1 : 0);
    QCOMPARE(notices.filter("cannot be kept").size(), moves);
    if (place == "memory")
      QVERIFY(notices.filter("cannot be kept").last().contains("it is kept in memory"));
    if (place == "cache") QVERIFY(notices.front().contains("it is kept in the cache folder"));
  }

  // A file size limit stops every file on the way: the bytes move to memory, none lost.
  void FileSizeLimitMovesTheBytesToMemory() {
    TConversationStore store(Dir->path());
    QVERIFY(store.InFile());
    TFileSizeLimit limit(Megabyte);
    QByteArray expected;
    QStringList notices;
    for (int number = 0; number < 30; ++number) {
      const QByteArray piece = Piece(number, 100 * 1024);
      store.AppendLine(piece);
      expected += piece + "\r\n";
      if (const QString notice = store.TakeNotice(); !notice.isEmpty()) notices.append(notice);
      QCOMPARE(notices.size(), number < 10 ? 0 : 1);
    }
    QVERIFY(!store.InFile());
    QCOMPARE(store.Bytes(), expected);
    QVERIFY2(notices.front().endsWith("it is kept in memory from now on"),
             qPrintable(notices.front()));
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
