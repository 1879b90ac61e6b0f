// The tests run on SDL's disk audio driver (set by the test registration): what the device
// plays is written to the file named by SDL_DISKAUDIOFILE, which each test keeps in a
// temporary folder of its own.

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include "CodePage.h"
#include "MediaPlayer.h"
#include "TestErrors.h"
#include "TestFiles.h"
#include "TestSounds.h"

namespace {}  // namespace

class TMediaPlayerTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    Folder = std::make_unique<QTemporaryDir>();
    QVERIFY(Folder->isValid());
    DiskAudioFile.emplace("SDL_DISKAUDIOFILE", QFile::encodeName(Folder->filePath("device.raw")));
  }

  void cleanup() {
    DiskAudioFile.reset();
    Folder.reset();
  }

  void PlaysTheFileToTheDeviceInTheBackground() {
    // The name is code-page bytes: "é" is one byte of them, two of the file system's.
    const QByteArray name = WriteSound(QStringLiteral("arriv\u00E9e.wav"), WavFile(ShortTone));
    QVERIFY(!name.isEmpty());
    TMediaPlayer player;
    player.SetFileName(name);
    QCOMPARE(player.FileName(), name);
    player.Open();
    QVERIFY(player.IsOpen());

    player.Play();
    QVERIFY(player.Playing());
    QTRY_VERIFY(DeviceOutput().contains(ShortTone));
    QTRY_VERIFY(!player.Playing());
    // An ended sound gives the device back, and stays open for the next play.
    QTRY_VERIFY(!player.HoldsDevice());
    QVERIFY(player.IsOpen());
  }

  void OpenStopsTheSoundAndPlayStartsAgain() {
    // Long enough that the first play is still going when the test opens again.
    const QByteArray longTone = Tone(2);
    TMediaPlayer player;
    player.SetFileName(WriteSound("long.wav", WavFile(longTone)));
    player.Open();
    player.Play();
    const QByteArray start = longTone.left(ToneStart);
    QTRY_VERIFY(DeviceOutput().contains(start));

    player.Open();
    QVERIFY(!player.Playing());
    QVERIFY(player.IsOpen());
    player.Play();
    QVERIFY(player.Playing());
    QTRY_COMPARE(DeviceOutput().count(start), 2);
  }

  void OpenWithoutPlayPlaysNothing() {
    TMediaPlayer player;
    player.SetFileName(WriteSound("muted.wav", WavFile(ShortTone)));
    player.Open();
    QVERIFY(player.IsOpen());
    QVERIFY(!player.Playing());
    QTRY_VERIFY(!player.HoldsDevice());
    QVERIFY(Silent(DeviceOutput()));

    // The sound loaded while the device was open for the load still plays whole on the device
    // opened again for the play.
    player.Play();
    QTRY_VERIFY(DeviceOutput().contains(ShortTone));
  }

  void FailedOpenLeavesNothingOpen() {
    TMediaPlayer player;
    player.SetFileName(WriteSound("good.wav", WavFile(ShortTone)));
    player.Open();
    player.Play();
    player.SetFileName(ToCodePage(Folder->filePath("missing.wav")));
    QVERIFY(!ErrorOf([&] { player.Open(); }).isEmpty());
    QVERIFY(!player.Playing());
    QVERIFY(!player.IsOpen());
    QVERIFY(!player.HoldsDevice());
  }

  // The library would wait for a pipe's other end, and read a device for ever: anything but a
  // regular file is refused at once, with a text that names it.
  void OpensRegularFilesOnly_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a pipe") << "pipe";
    QTest::newRow("a device") << "device";
    QTest::newRow("a folder") << "folder";
  }
  void OpensRegularFilesOnly() {
    QFETCH(QString, kind);
    QString path = Folder->filePath(QStringLiteral("sound.wav"));
    if (kind == u"pipe") QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    if (kind == u"device") path = QStringLiteral("/dev/zero");
    if (kind == u"folder") QVERIFY(QDir(Folder->path()).mkdir(QStringLiteral("sound.wav")));
    TMediaPlayer player;
    player.SetFileName(ToCodePage(path));
    QCOMPARE(ErrorOf([&] { player.Open(); }),
             QStringLiteral("Couldn't open %1: not a regular file").arg(path));
    QVERIFY(!player.IsOpen());
    QVERIFY(!player.HoldsDevice());
  }

  void OpenFailuresGiveTheLibrarysText_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("audioDriver");

    const QByteArray header = WavFile(ShortTone).left(44);
    QTest::newRow("missing") << "missing.wav" << false << QByteArray() << QByteArray();
    QTest::newRow("empty") << "empty.wav" << true << QByteArray() << QByteArray();
    QTest::newRow("text as wav") << "text.wav" << true << QByteArray("Not a sound.\r\n")
                                 << QByteArray();
    QTest::newRow("text") << "notes.txt" << true << QByteArray("Not a sound at all.\r\n")
                          << QByteArray();
    QTest::newRow("truncated wav") << "truncated.wav" << true << header.left(30) << QByteArray();
    QTest::newRow("garbage after the riff header")
        << "garbage.wav" << true << header.left(12) + QByteArray(64, '\x5A') << QByteArray();
    QTest::newRow("encoding the library cannot decode")
        << "odd.wav" << true << WavFile(ShortTone, 0x1234) << QByteArray();
    QTest::newRow("empty name") << QString() << false << QByteArray() << QByteArray();
    QTest::newRow("no audio driver")
        << "good.wav" << true << WavFile(ShortTone) << QByteArray("nonexistent");
  }
  void OpenFailuresGiveTheLibrarysText() {
    QFETCH(QString, fileName);
    QFETCH(bool, written);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, audioDriver);
    const QString path = fileName.isEmpty() ? QString() : Folder->filePath(fileName);
    if (written) QVERIFY(WriteFile(path, content));
    std::optional<TEnvironmentValue> driver;
    if (!audioDriver.isEmpty()) driver.emplace("SDL_AUDIODRIVER", audioDriver);

    TMediaPlayer player;
    player.SetFileName(ToCodePage(path));
    const QString error = ErrorOf([&] { player.Open(); });
    QVERIFY(!error.isEmpty());
    QVERIFY(error != QStringLiteral("Unknown error code"));
    QVERIFY(!player.IsOpen());
    QVERIFY(!player.HoldsDevice());
    player.Play();
    QVERIFY(!player.HoldsDevice());
  }

 private:
  // What the device has played since it was last opened.
  QByteArray DeviceOutput() const { return ReadFile(Folder->filePath("device.raw")); }
  // The file's path as the settings keep it, in code-page bytes.
  QByteArray WriteSound(const QString& name, const QByteArray& content) const {
    return WriteSoundFile(*Folder, name, content);
  }

  std::unique_ptr<QTemporaryDir> Folder;
  std::optional<TEnvironmentValue> DiskAudioFile;
};

QTEST_GUILESS_MAIN(TMediaPlayerTest)
#include "tst_MediaPlayer.moc"
