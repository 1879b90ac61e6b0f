// The arrival sound of the messaging core over real loopback peers and the real media player
// on SDL's disk audio driver: what each arrival opens and plays, muted or not, the try-out,
// bad sound files and the sound toggle's look.

#include "CoreOverPlainWindow.h"
#include "TestErrors.h"
#include "TestFiles.h"
#include "TestSounds.h"

using TLook = TPlainWindow::TButtonLook;
Q_DECLARE_METATYPE(TLook)

class TArrivalSoundTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    Dir = std::make_unique<QTemporaryDir>();
    Device = std::make_unique<TEnvironmentValue>("SDL_DISKAUDIOFILE",
                                                 QFile::encodeName(Dir->filePath("device.raw")));
    Copy = std::make_unique<TCoreOverPlainWindow>(Dir->path());
    Copy->Listen();
    Peer = ConnectRawPeer(Copy->Port());
    QVERIFY(Peer);
    QTRY_VERIFY(Copy->Control.Connected);
  }
  void cleanup() {
    Peer.reset();
    Copy.reset();
    Device.reset();
  }

  // Every arrival opens the sound, muted or not; only an unmuted one plays it.
  void ArrivalPlaysUnlessMuted_data() {
    QTest::addColumn<bool>("muted");
    QTest::newRow("sound on") << false;
    QTest::newRow("muted") << true;
  }
  void ArrivalPlaysUnlessMuted() {
    QFETCH(bool, muted);
    Copy->Core.UserStrings().NotifySound = WriteSound("ding.wav", WavFile(ShortTone));
    Copy->Window.SoundDown = muted;
    TBoxRecorder boxes;
    Arrive("Bob: hi");
    TMediaPlayer& player = Copy->Sound.MediaPlayer;
    QVERIFY(player.IsOpen());
    QCOMPARE(player.Playing(), !muted);
    QTRY_VERIFY(!player.HoldsDevice());
    QCOMPARE(Silent(DeviceOutput()), muted);
    QVERIFY(boxes.Boxes.isEmpty());
  }

  // A second arrival within the sound stops it and starts it again from the beginning.
  void ArrivalDuringTheSoundStartsItAgain() {
    const QByteArray tone = Tone(2.0);
    const QByteArray start = tone.first(ToneStart);
    Copy->Core.UserStrings().NotifySound = WriteSound("long.wav", WavFile(tone));
    Arrive("Bob: one");
    // The device may play silence before the sound begins: wait for the sound's beginning.
    QTRY_VERIFY(DeviceOutput().contains(start));
    Arrive("Bob: two");
    QVERIFY(Copy->Sound.MediaPlayer.Playing());
    QTRY_COMPARE(DeviceOutput().count(start), 2);
  }

  // No sound file: arrivals are silent and raise nothing.
  void NoSoundFileIsSilent() {
    TBoxRecorder boxes;
    Arrive("Bob: quiet");
    QVERIFY(!Copy->Sound.MediaPlayer.IsOpen());
    QVERIFY(boxes.Boxes.isEmpty());
  }

  // A sound file that cannot be opened is reported at every arrival, muted too, after the
  // line is shown and logged; while its box is open, and right after it was closed, the same
  // error opens no second box.
  void BadSoundFileIsReportedOnce_data() {
    QTest::addColumn<bool>("muted");
    QTest::newRow("sound on") << false;
    QTest::newRow("muted") << true;
  }
  void BadSoundFileIsReportedOnce() {
    QFETCH(bool, muted);
    Copy->Window.SoundDown = muted;
    Copy->Window.Log = true;
    Copy->Core.UserStrings().NotifySound = ToCodePage(Dir->filePath("missing.wav"));
    TBoxRecorder boxes;
    bool arrivedMeanwhile = false;
    boxes.WhileShown = [&] {
      if (std::exchange(arrivedMeanwhile, true)) return;
      Arrive("Bob: two");
    };
    Arrive("Bob: one");
    QTRY_COMPARE(Copy->Window.Lines, (QByteArrayList{"Bob: one", "Bob: two"}));
    QCOMPARE(boxes.Boxes.size(), 1);
    QVERIFY2(boxes.Texts()[0].contains("missing.wav"), qPrintable(boxes.Texts()[0]));
    QCOMPARE(ReadFile(Dir->filePath("Ann.txt")), QByteArray("Bob: one\r\nBob: two\r\n"));
    // Right after the box was closed the same error shows none; it still ends its handler.
    Arrive("Bob: three");
    QCOMPARE(boxes.Boxes.size(), 1);
    QCOMPARE(ReadFile(Dir->filePath("Ann.txt")),
             QByteArray("Bob: one\r\nBob: two\r\nBob: three\r\n"));
  }

  // The try-out plays even while muted; with no sound file it says why.
  void TestsoundPlaysWhileMuted() {
    Copy->Window.SoundDown = true;
    Copy->Core.UserStrings().NotifySound = WriteSound("ding.wav", WavFile(ShortTone));
    Copy->Sound.Testsound();
    QVERIFY(Copy->Sound.MediaPlayer.Playing());
    QTRY_VERIFY(!Copy->Sound.MediaPlayer.HoldsDevice());
    QVERIFY(!Silent(DeviceOutput()));

    Copy->Core.UserStrings().NotifySound.clear();
    QVERIFY(!ErrorOf([&] { Copy->Sound.Testsound(); }).isEmpty());
  }

  void SoundToggleShowsItsState_data() {
    QTest::addColumn<bool>("down");
    QTest::addColumn<TLook>("look");
    QTest::newRow("down: off") << true
                               << TLook{true, SlotSoundOff,
                                        "Message arrival sound notification off"};
    QTest::newRow("up: on") << false
                            << TLook{false, SlotSoundOn, "Message arrival sound notification on"};
  }
  void SoundToggleShowsItsState() {
    QFETCH(bool, down);
    QFETCH(TLook, look);
    Copy->Window.SoundDown = down;
    Copy->Sound.ToolButton5Click();
    QCOMPARE(Copy->Window.SoundButton, look);
  }

 private:
  // The peer sends the text, and it has arrived.
  void Arrive(const QByteArray& text) {
    const qsizetype before = Copy->Window.Lines.size();
    Peer->write(text);
    Peer->flush();
    QVERIFY(QTest::qWaitFor([&] { return Copy->Window.Lines.size() > before; }));
  }
  QByteArray WriteSound(const QString& name, const QByteArray& content) const {
    return WriteSoundFile(*Dir, name, content);
  }
  QByteArray DeviceOutput() const { return ReadFile(Dir->filePath("device.raw")); }

  std::unique_ptr<QTemporaryDir> Dir;
  std::unique_ptr<TEnvironmentValue> Device;
  std::unique_ptr<TCoreOverPlainWindow> Copy;
  std::unique_ptr<QTcpSocket> Peer;
};

QTEST_GUILESS_MAIN(TArrivalSoundTest)
#include "tst_ArrivalSound.moc"
