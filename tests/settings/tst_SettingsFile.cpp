/*
 * Feeds the settings reader raw file bytes and compares what comes back. Qt Test runs a slot once
 * for each row of the slot named alike with _data at the end, and calls init before each of those
 * runs. A row's lines go through WriteSettings, which puts them under the section header in the
 * run's own temporary folder, and the path it returns goes to one or both of the read functions.
 * The dialog reader also takes values already held, so its rows show which settings fall back to
 * those and which to fixed defaults.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "SettingsFile.h"
#include "TestFiles.h"

namespace {

// Each value differs from the fixed default or stored value it could be confused with: Idle is 0
// where the default is 5, and both switches are true where the default is false. A held value that
// leaked through would therefore show.
const TDialogSettings HeldSoFar = {"Held name", "held.wav", "held-host", 0, true, true};

}  // namespace

class TSettingsFileTest : public QObject {
  Q_OBJECT

 private slots:
  // A fresh folder for each run; the old one is deleted with its contents on assignment.
  // NoFileGivesDefaults depends on finding no parlvox.ini there.
  void init() { Folder = std::make_unique<QTemporaryDir>(); }

  void PlacesFileBesideExecutable_data() {
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("expected");

    // The dot in the directory name matters: cutting the whole path at its last dot would give
    // /opt/a.ini.
    QTest::newRow("without extension") << "/opt/a.b/parlvox"
                                       << "/opt/a.b/parlvox.ini";
    QTest::newRow("with extension") << "/x/parlvox.exe"
                                    << "/x/parlvox.ini";
  }
  void PlacesFileBesideExecutable() {
    QFETCH(QString, executable);
    QFETCH(QString, expected);
    QCOMPARE(SettingsFilePath(executable), expected);
  }

  void NoFileGivesDefaults() {
    const QString path = Folder->filePath("parlvox.ini");

    const TMainWindowSettings main = ReadMainWindowSettings(path);
    QCOMPARE(main.StartMinimzed, false);
    QCOMPARE(main.Font, QByteArray("Tahoma"));
    QCOMPARE(main.FontSize, 9);
    QCOMPARE(main.FontColor, -2147483630);
    QCOMPARE(main.BackColor, -2147483633);
    QCOMPARE(main.ServerPort, 1024);
    QCOMPARE(main.ClientPort, 1024);

    // The two kinds of fallback part here: texts keep what was held, while Idle and the switches
    // ignore it, so a held Idle of 0 still comes back as 5.
    const TDialogSettings dialog = ReadDialogSettings(path, HeldSoFar);
    QCOMPARE(dialog.ThisName, HeldSoFar.ThisName);
    QCOMPARE(dialog.NotifySound, HeldSoFar.NotifySound);
    QCOMPARE(dialog.FavIP, HeldSoFar.FavIP);
    QCOMPARE(dialog.Idle, 5);
    QCOMPARE(dialog.Log, false);
    QCOMPARE(dialog.StartMinimzed, false);

    // Reading must leave the disk as it was and not create the missing file.
    QVERIFY(!QFile::exists(path));
  }

  void ReadsMainWindowValues_data() {
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<qint32>("fontSize");
    QTest::addColumn<qint32>("fontColor");
    QTest::addColumn<qint32>("backColor");
    QTest::addColumn<qint32>("port");
    constexpr qint32 Text = -2147483630;
    constexpr qint32 Face = -2147483633;

    QTest::newRow("decimal") << QByteArray(
                                    "FontSize=12\r\nFontColor=255\r\nBackColor=0\r\nPort=2000\r\n")
                             << 12 << 255 << 0 << 2000;
    QTest::newRow("0x") << QByteArray("FontColor=0xff\r\n") << 9 << 255 << Face << 1024;
    QTest::newRow("0X upper") << QByteArray("FontColor=0XFF\r\n") << 9 << 255 << Face << 1024;
    QTest::newRow("dollar") << QByteArray("BackColor=$FF\r\n") << 9 << Text << 255 << 1024;
    QTest::newRow("x") << QByteArray("BackColor=xff\r\n") << 9 << Text << 255 << 1024;
    // Hex may fill all 32 bits and is then taken as signed: 0x80000008 is 2147483656, less
    // 4294967296 gives -2147483640.
    QTest::newRow("system colour in hex")
        << QByteArray("BackColor=$80000008\r\n") << 9 << Text << -2147483640 << 1024;
    // A number with anything after it is dropped whole. Reading only the leading digits would make
    // FontColor 255 instead of its default.
    QTest::newRow("characters after number")
        << QByteArray("FontSize=9x\r\nFontColor=255 red\r\n") << 9 << Text << Face << 1024;
    // 2147483648 is one more than a qint32 holds. In decimal that means the default, not a wrap to
    // a negative number as with the hex row above.
    QTest::newRow("beyond 32 bits")
        << QByteArray("FontColor=2147483648\r\nPort=99999999999\r\n") << 9 << Text << Face << 1024;
    QTest::newRow("0x alone and empty")
        << QByteArray("FontColor=0x\r\nBackColor=\r\n") << 9 << Text << Face << 1024;
    // Numbers that fit 32 bits pass unchanged, even a port above 65535; of the numbers tested
    // here, only Idle is brought into a range.
    QTest::newRow("no range checks")
        << QByteArray("FontSize=-3\r\nPort=70000\r\n") << -3 << Text << Face << 70000;
    QTest::newRow("odd names") << QByteArray("fontsize = 20\r\nPORT=0x10\r\n") << 20 << Text << Face
                               << 16;
  }
  void ReadsMainWindowValues() {
    QFETCH(QByteArray, lines);
    QFETCH(qint32, fontSize);
    QFETCH(qint32, fontColor);
    QFETCH(qint32, backColor);
    QFETCH(qint32, port);
    const TMainWindowSettings settings = ReadMainWindowSettings(WriteSettings(lines));
    QCOMPARE(settings.FontSize, fontSize);
    QCOMPARE(settings.FontColor, fontColor);
    QCOMPARE(settings.BackColor, backColor);
    // The single Port key fills both ports.
    QCOMPARE(settings.ServerPort, port);
    QCOMPARE(settings.ClientPort, port);
  }

  void ReadsSwitches_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("expected");

    // Any readable number but 0 switches on; words, even "true", are not numbers and leave the
    // default, false.
    QTest::newRow("one") << QByteArray("1") << true;
    QTest::newRow("zero") << QByteArray("0") << false;
    QTest::newRow("two") << QByteArray("2") << true;
    QTest::newRow("minus one") << QByteArray("-1") << true;
    QTest::newRow("hex") << QByteArray("0x1") << true;
    QTest::newRow("yes") << QByteArray("yes") << false;
    QTest::newRow("true") << QByteArray("true") << false;
    QTest::newRow("empty") << QByteArray("") << false;
  }
  void ReadsSwitches() {
    QFETCH(QByteArray, value);
    QFETCH(bool, expected);
    const QString path = WriteSettings("StartMinimzed=" + value + "\r\nLog=" + value + "\r\n");
    QCOMPARE(ReadMainWindowSettings(path).StartMinimzed, expected);
    // Both switches are held as true, so the rows expecting false also prove that held switches
    // are not used.
    const TDialogSettings dialog = ReadDialogSettings(path, HeldSoFar);
    QCOMPARE(dialog.StartMinimzed, expected);
    QCOMPARE(dialog.Log, expected);
  }

  void ReadsFontName_data() {
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray longName = "A font name longer than any face name can be";

    QTest::newRow("missing") << QByteArray("FontSize=9\r\n") << QByteArray("Tahoma");
    QTest::newRow("empty") << QByteArray("Font=\r\n") << QByteArray("Tahoma");
    QTest::newRow("blanks only") << QByteArray("Font=   \r\n") << QByteArray("Tahoma");
    QTest::newRow("empty quotes") << QByteArray("Font=\"\"\r\n") << QByteArray("Tahoma");
    QTest::newRow("face") << QByteArray("Font=Courier New\r\n") << QByteArray("Courier New");
    QTest::newRow("blanks around")
        << QByteArray("Font=  Courier New \r\n") << QByteArray("Courier New");
    // Only the first 31 bytes are kept, here "A font name longer than any fac"; the next row shows
    // that a name of just that length is not cut.
    QTest::newRow("long") << "Font=" + longName + "\r\n" << longName.left(31);
    QTest::newRow("exactly 31") << "Font=" + longName.left(31) + "\r\n" << longName.left(31);
  }
  void ReadsFontName() {
    QFETCH(QByteArray, lines);
    QFETCH(QByteArray, expected);
    QCOMPARE(ReadMainWindowSettings(WriteSettings(lines)).Font, expected);
  }

  void BringsIdleIntoRange_data() {
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<qint32>("expected");

    QTest::newRow("zero") << QByteArray("Idle=0\r\n") << 1;
    QTest::newRow("negative") << QByteArray("Idle=-7\r\n") << 1;
    QTest::newRow("lowest") << QByteArray("Idle=1\r\n") << 1;
    QTest::newRow("inside") << QByteArray("Idle=30\r\n") << 30;
    QTest::newRow("highest") << QByteArray("Idle=60\r\n") << 60;
    QTest::newRow("above") << QByteArray("Idle=99\r\n") << 60;
    // Still a valid qint32, so it is read and raised to 1; were it treated as unreadable, the
    // result would be 5.
    QTest::newRow("smallest number") << QByteArray("Idle=-2147483648\r\n") << 1;
    QTest::newRow("unreadable") << QByteArray("Idle=ten\r\n") << 5;
    QTest::newRow("missing") << QByteArray("Log=1\r\n") << 5;
  }
  void BringsIdleIntoRange() {
    QFETCH(QByteArray, lines);
    QFETCH(qint32, expected);
    QCOMPARE(ReadDialogSettings(WriteSettings(lines), HeldSoFar).Idle, expected);
  }

  void ReadsDialogTexts_data() {
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QByteArray>("thisName");
    QTest::addColumn<QByteArray>("favIP");
    QTest::addColumn<QByteArray>("notifySound");

    QTest::newRow("stored") << QByteArray(
                                   "ThisName=Ann\r\nFavIP=10.0.0.2\r\nNotifySound=C:\\a.wav\r\n")
                            << QByteArray("Ann") << QByteArray("10.0.0.2")
                            << QByteArray("C:\\a.wav");
    QTest::newRow("blanks around name")
        << QByteArray("ThisName=  Ann Lee \t\r\n") << QByteArray("Ann Lee") << HeldSoFar.FavIP
        << HeldSoFar.NotifySound;
    // A key that is present but empty replaces the held text; only a missing key keeps it.
    // QByteArray compares null and empty as equal.
    QTest::newRow("present but empty") << QByteArray("ThisName=\r\nFavIP=\r\nNotifySound=\r\n")
                                       << QByteArray() << QByteArray() << QByteArray();
    // The byte e9 alone before a line end is not valid UTF-8, so the reader must hand over the
    // bytes without decoding them as such.
    QTest::newRow("code page bytes") << QByteArray("ThisName=Jos\xe9\r\n") << QByteArray("Jos\xe9")
                                     << HeldSoFar.FavIP << HeldSoFar.NotifySound;
    QTest::newRow("missing keys") << QByteArray("Idle=5\r\n") << HeldSoFar.ThisName
                                  << HeldSoFar.FavIP << HeldSoFar.NotifySound;
  }
  void ReadsDialogTexts() {
    QFETCH(QByteArray, lines);
    QFETCH(QByteArray, thisName);
    QFETCH(QByteArray, favIP);
    QFETCH(QByteArray, notifySound);
    const TDialogSettings settings = ReadDialogSettings(WriteSettings(lines), HeldSoFar);
    QCOMPARE(settings.ThisName, thisName);
    QCOMPARE(settings.FavIP, favIP);
    QCOMPARE(settings.NotifySound, notifySound);
  }

  // The key is spelled StartMinimzed, as ReadsSwitches writes it. Correcting the spelling in the
  // reader would turn a stored StartMinimzed=1 into false.
  void StartMinimizedKeyHasNoI() {
    const QString path = WriteSettings("StartMinimized=1\r\n");
    QCOMPARE(ReadMainWindowSettings(path).StartMinimzed, false);
    QCOMPARE(ReadDialogSettings(path, HeldSoFar).StartMinimzed, false);
  }

 private:
  // The file name is fixed, so a second call within one run writes to the same path. Being outside
  // the private slots section keeps this from being run as a test.
  QString WriteSettings(const QByteArray& lines) {
    const QString path = Folder->filePath("parlvox.ini");
    WriteFile(path, "[Parlvox]\r\n" + lines);
    return path;
  }

  // Null until init runs; held by pointer so that each run can replace the folder.
  std::unique_ptr<QTemporaryDir> Folder;
};

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TSettingsFileTest)
#include "tst_SettingsFile.moc"
