/*
 * Checks how the list of favourite computers is read from and written to its file, byte for byte.
 * Most tests take rows of file contents or lists, pass them through LoadFavoriteComputers or
 * SaveFavoriteComputers, and compare the resulting list or the raw bytes on disk. They share a
 * temporary folder and a file path, which init renews before every row, so no row sees another's
 * file. Loading answers a file it cannot use with an empty list, while a refused save raises an
 * error whose text is compared.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "Favourites.h"
#include "TestErrors.h"
#include "TestFiles.h"

namespace {

// Saves must write exactly this line with its CR LF; loading also takes the name in another case
// and a bare LF.
const QByteArray Header = "[FavoriteComputers]\r\n";

// Bytes of a literal that may hold NUL.
template <std::size_t Size>
QByteArray Bytes(const char (&text)[Size]) {
  // Size counts the literal's closing NUL, which is left out. Without an explicit length the array
  // would end at the first NUL inside the text.
  return QByteArray(text, Size - 1);
}

}  // namespace

class TFavouritesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // Replacing the old folder object removes its directory with everything in it, so Path names a
    // file that does not exist yet.
    Folder = std::make_unique<QTemporaryDir>();
    Path = Folder->filePath("parlvox.fav");
  }

  void PlacesFileBesideExecutable_data() {
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("expected");

    // The dot in a.b belongs to a folder and must not be taken for the start of an extension.
    QTest::newRow("without extension") << "/opt/a.b/parlvox"
                                       << "/opt/a.b/parlvox.fav";
    QTest::newRow("with extension") << "/x/parlvox.exe"
                                    << "/x/parlvox.fav";
  }
  void PlacesFileBesideExecutable() {
    QFETCH(QString, executable);
    QFETCH(QString, expected);
    QCOMPARE(FavouritesFilePath(executable), expected);
  }

  void LoadsUpToFirstEmptyValue_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArrayList>("expected");
    const QByteArray longHost(3000, 'h');

    // Keys are asked for by number from 0 upward, and a missing one ends the list like an empty
    // one: without Computer2, Computer3 is not reached.
    QTest::newRow("gap in keys") << Header + "Computer0=a\r\nComputer1=b\r\nComputer3=d\r\n"
                                 << QByteArrayList{"a", "b"};
    QTest::newRow("empty value stops") << Header + "Computer0=a\r\nComputer1=\r\nComputer2=c\r\n"
                                       << QByteArrayList{"a"};
    QTest::newRow("blank value stops") << Header + "Computer0=a\r\nComputer1=  \r\nComputer2=c\r\n"
                                       << QByteArrayList{"a"};
    QTest::newRow("no Computer0") << Header + "Computer1=b\r\n" << QByteArrayList{};
    QTest::newRow("duplicates") << Header + "Computer0=h\r\nComputer1=h\r\n"
                                << QByteArrayList{"h", "h"};
    QTest::newRow("keys out of order") << Header + "Computer1=b\r\nComputer0=a\r\n"
                                       << QByteArrayList{"a", "b"};
    // One surrounding pair of quotes, double or single, is taken off the value.
    QTest::newRow("quoted") << Header + "Computer0=\"my host\"\r\nComputer1='10.0.0.1'\r\n"
                            << QByteArrayList{"my host", "10.0.0.1"};
    QTest::newRow("names in other case")
        << QByteArray("[favoritecomputers]\nCOMPUTER0=a\n") << QByteArrayList{"a"};
    // The last line has no line end. Its Computer1 would continue the numbering, but it stands in
    // another section and does not count.
    QTest::newRow("other sections ignored") << QByteArray("[Other]\r\nComputer0=x\r\n") + Header +
                                                   "Computer0=a\r\n[More]\r\nComputer1=y"
                                            << QByteArrayList{"a"};
    // A value of 3000 bytes is cut to its first 2047 and still counts as an item.
    QTest::newRow("long value cut") << Header + "Computer0=" + longHost + "\r\n"
                                    << QByteArrayList{longHost.left(2047)};
    // The junk before the header does not hide the section, and the byte E9 comes through
    // undecoded. After the lone = and [ lines, Computer1=b is no longer found; the next row has
    // neither line and does load it.
    QTest::newRow("garbage") << Bytes("\x00\xff\xfe[junk\r\nno equals\r\n") + Header +
                                    Bytes("\x01\x02\x00\x03\r\n") +
                                    "Computer0=caf\xe9\r\nComputer1\r\n=\r\n[\r\nComputer1=b\r\n"
                             << QByteArrayList{"caf\xe9"};
    QTest::newRow("garbage within section")
        << Header + Bytes("\x01\x02\x00\x03\r\nComputer0=a\r\nComputer1\r\nComputer1=b\r\n")
        << QByteArrayList{"a", "b"};
    QTest::newRow("empty file") << QByteArray() << QByteArrayList{};
  }
  void LoadsUpToFirstEmptyValue() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArrayList, expected);
    WriteFile(Path, content);
    QCOMPARE(LoadFavoriteComputers(Path), expected);
  }

  void MissingOrUnreadableFileGivesNoItems() {
    QCOMPARE(LoadFavoriteComputers(Path), QByteArrayList{});
    // Loading must not create the file it failed to find.
    QVERIFY(!QFile::exists(Path));
    QVERIFY(QDir(Folder->path()).mkdir("folder.fav"));
    QCOMPARE(LoadFavoriteComputers(Folder->filePath("folder.fav")), QByteArrayList{});
  }

  void OtherThanFileGivesNoItemsAndStays_data() {
    QTest::addColumn<QString>("kind");
    for (const QString& kind : KindsOtherThanFile()) QTest::newRow(qPrintable(kind)) << kind;
  }
  void OtherThanFileGivesNoItemsAndStays() {
    QFETCH(QString, kind);
    QVERIFY(MakeOtherThanFile(kind, Path));
    QCOMPARE(LoadFavoriteComputers(Path), QByteArrayList{});
    QCOMPARE(ErrorOf([&] {
               SaveFavoriteComputers(Path, {"a", "b"});
             }),
             "Unable to write to " + Path);
    // Saving an empty list has nothing to write, so it raises no error here, and it must not
    // remove what stands at the path.
    QCOMPARE(ErrorOf([&] { SaveFavoriteComputers(Path, {}); }), QString());
    QVERIFY(IsStillOtherThanFile(kind, Path));
  }

  void SavesInFileLayout_data() {
    QTest::addColumn<QByteArrayList>("computers");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("two") << QByteArrayList{"alpha", "10.0.0.2"}
                         << Header + "Computer0=alpha\r\nComputer1=10.0.0.2\r\n";
    QTest::newRow("duplicates") << QByteArrayList{"h", "h"}
                                << Header + "Computer0=h\r\nComputer1=h\r\n";
    // Blanks, quotes and equals signs are written without any escaping, although loading will
    // later trim the blanks and strip the quotes.
    QTest::newRow("written unchanged") << QByteArrayList{" spaced ", "'q'", "a=b"}
                                       << Header +
                                              "Computer0= spaced \r\nComputer1='q'\r\n"
                                              "Computer2=a=b\r\n";
    // An empty value would end the list on the next load and lose b. A quoted blank is written in
    // its place, which reads back as one blank.
    QTest::newRow("empty item") << QByteArrayList{"a", "", "b"}
                                << Header + "Computer0=a\r\nComputer1=\" \"\r\nComputer2=b\r\n";
    // These items are not empty themselves but would read back empty once trimmed or unquoted, so
    // they get the same quoted blank.
    QTest::newRow("items that read back empty")
        << QByteArrayList{" \t", "\"\"", "''"}
        << Header + "Computer0=\" \"\r\nComputer1=\" \"\r\nComputer2=\" \"\r\n";
  }
  void SavesInFileLayout() {
    QFETCH(QByteArrayList, computers);
    QFETCH(QByteArray, expected);
    SaveFavoriteComputers(Path, computers);
    QCOMPARE(ReadFile(Path), expected);
  }

  void SavedListLoadsAgain_data() {
    QTest::addColumn<QByteArrayList>("computers");
    QTest::addColumn<QByteArrayList>("expected");

    QTest::newRow("plain") << QByteArrayList{"alpha", "beta"} << QByteArrayList{"alpha", "beta"};
    QTest::newRow("duplicates") << QByteArrayList{"h", "h", "h"} << QByteArrayList{"h", "h", "h"};
    // The round trip is not exact: the empty item returns as a blank, which keeps the items after
    // it within reach.
    QTest::newRow("empty in the middle")
        << QByteArrayList{"a", "", "b"} << QByteArrayList{"a", " ", "b"};
    QTest::newRow("empty first") << QByteArrayList{"", "b"} << QByteArrayList{" ", "b"};
    QTest::newRow("blanks and quotes")
        << QByteArrayList{"a", "   ", "\"\"", "b"} << QByteArrayList{"a", " ", " ", "b"};
    QTest::newRow("blanks around host") << QByteArrayList{" host "} << QByteArrayList{"host"};
  }
  void SavedListLoadsAgain() {
    QFETCH(QByteArrayList, computers);
    QFETCH(QByteArrayList, expected);
    SaveFavoriteComputers(Path, computers);
    QCOMPARE(LoadFavoriteComputers(Path), expected);
  }

  void QuotedValueIsSavedBackWithoutQuotes() {
    WriteFile(Path, Header + "Computer0=\"my host\"\r\n");
    // Loading drops the quotes and saving adds none, so loading and saving without an edit still
    // changes the file's bytes.
    SaveFavoriteComputers(Path, LoadFavoriteComputers(Path));
    QCOMPARE(ReadFile(Path), Header + "Computer0=my host\r\n");
  }

  void SaveReplacesWholeFile_data() {
    QTest::addColumn<QByteArrayList>("computers");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("three after five")
        << QByteArrayList{"x0", "x1", "x2"}
        << Header + "Computer0=x0\r\nComputer1=x1\r\nComputer2=x2\r\n";
    QTest::newRow("empty list") << QByteArrayList{} << QByteArray();
  }
  void SaveReplacesWholeFile() {
    QFETCH(QByteArrayList, computers);
    QFETCH(QByteArray, expected);
    SaveFavoriteComputers(Path, {"a0", "a1", "a2", "a3", "a4"});
    // Foreign lines and sections are added to show that a save keeps nothing of the old file,
    // neither Computer3 and Computer4 nor the other section.
    WriteFile(Path, ReadFile(Path) + "; note\r\n[Other]\r\nk=v\r\n");
    SaveFavoriteComputers(Path, computers);
    QCOMPARE(ReadFile(Path), expected);
    // An empty list removes the file. This needs its own check, as comparing the bytes alone would
    // not tell a missing file from an empty one.
    QCOMPARE(QFile::exists(Path), !computers.isEmpty());
  }

  void RefusedSaveRaises_data() {
    // The row functions run before init makes the folder for a row, so a path inside it can only
    // be stored as its relative part.
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QString>("absolutePath");

    QTest::newRow("missing folder") << "missing/parlvox.fav" << QString();
    QTest::newRow("folder is a file") << "file/parlvox.fav" << QString();
    // The proc file system takes no new files, even from root, so this row does not depend on who
    // runs the test.
    QTest::newRow("system folder") << QString() << "/proc/parlvox-test.fav";
  }
  void RefusedSaveRaises() {
    QFETCH(QString, relativePath);
    QFETCH(QString, absolutePath);
    WriteFile(Folder->filePath("file"), "not a folder");
    const QString path = absolutePath.isEmpty() ? Folder->filePath(relativePath) : absolutePath;

    QCOMPARE(ErrorOf([&] {
               SaveFavoriteComputers(path, {"a", "b"});
             }),
             "Unable to write to " + path);
    QVERIFY(!QFile::exists(path));
    // With no items there is nothing to write and no file to remove, so the same path raises no
    // error.
    QCOMPARE(ErrorOf([&] { SaveFavoriteComputers(path, {}); }), QString());
  }

  void RefusedSaveKeepsItemsBeforeIt() {
    QByteArrayList computers;
    for (int i = 0; i < 10; ++i) computers.append("host-" + QByteArray::number(i));
    // The old list is longer than what fits under the limit, so any of its lines left behind would
    // show in the final comparison.
    SaveFavoriteComputers(Path, {"old0", "old1", "old2", "old3", "old4", "old5"});

    // The header and three lines of 18 bytes take 75 bytes; a fourth line would pass the limit.
    QString error;
    {
      const TFileSizeLimit limit(80);
      error = ErrorOf([&] { SaveFavoriteComputers(Path, computers); });
    }
    QCOMPARE(error, "Unable to write to " + Path);
    // The three complete lines remain, without a cut fourth item and without the old list being
    // restored.
    QCOMPARE(LoadFavoriteComputers(Path), computers.first(3));
  }

  void LargeListRoundTrips() {
    QByteArrayList computers;
    // The names repeat after 997 items, so item 997 is host-0 again; duplicates and five-digit
    // keys up to Computer99999 must all survive.
    for (int i = 0; i < 100000; ++i) computers.append("host-" + QByteArray::number(i % 997));
    SaveFavoriteComputers(Path, computers);
    QCOMPARE(LoadFavoriteComputers(Path), computers);
  }

 private:
  // Empty until the first init; its destructor removes the last folder from the disk.
  std::unique_ptr<QTemporaryDir> Folder;
  QString Path;
};

QTEST_GUILESS_MAIN(TFavouritesTest)
#include "tst_Favourites.moc"
