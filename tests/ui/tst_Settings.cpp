// The settings dialog over a real settings file and real loopback sockets, driven as the
// user drives it: what OK writes, what takes effect at once, the port and idle boxes, the
// pickers and the sound button.

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

#include "ChatFormCopy.h"
#include "CodePage.h"
#include "Settings.h"
#include "TestErrors.h"
#include "UiTestSupport.h"

namespace {

// What an untouched start stores at its first OK.
const QByteArray UntouchedSave =
    "[Parlvox]\r\nThisName=\r\nFavIP=\r\nNotifySound=\r\nStartMinimzed=0\r\nFont=Tahoma\r\n"
    "FontSize=9\r\nFontColor=-2147483630\r\nBackColor=-2147483633\r\nIdle=5\r\nLog=0\r\n";

QByteArray SettingsOf(const TCopy& copy) {
  return ReadFile(copy.Form->SettingsPath());
}

// Shows the settings dialog as the settings button does and plays the user's part in it and
// in any picker it opens.
void InSettings(TCopy& copy, const std::function<void(TFormSettings&)>& user,
                const std::function<void(QDialog&)>& picker = {}) {
  TFormSettings& settings = *copy.Settings;
  TDialogAnswer answer([&](QDialog& shown) {
    if (&shown == &settings) {
      user(settings);
    } else if (picker) {
      picker(shown);
    }
  });
  QTest::mouseClick(copy.Form->ToolButtonSettings, Qt::LeftButton);
}

void PressOk(TFormSettings& settings) {
  QTest::mouseClick(settings.ButtonOK, Qt::LeftButton);
}

// Replaces the box's text as a user does: select all, delete, type.
void TypeInto(QWidget* box, const QString& text) {
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(box, Qt::Key_Delete);
  QTest::keyClicks(box, text);
}

}  // namespace

class TSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { Boxes = std::make_unique<TBoxRecorder>(); }
  void cleanup() { Boxes.reset(); }

  // With no settings file, the first OK writes the header and the ten keys in order.
  void FirstSaveOfAnUntouchedStart() {
    TCopy copy(std::nullopt);
    QVERIFY(!QFile::exists(copy.Form->SettingsPath()));
    InSettings(copy, PressOk);
    QCOMPARE(SettingsOf(copy), UntouchedSave);
    QCOMPARE(copy.Form->windowTitle(), QStringLiteral("Parlvox: "));
    QVERIFY(!copy.Settings->isVisible());
  }

  // A save rewrites the ten keys in place and leaves every other line as it was.
  void SaveKeepsWhatItDoesNotKnow() {
    const quint16 port = FreePort();
    TCopy copy(port, "; kept\r\nLog=1\r\n[Other]\r\nThisName=not ours\r\n");
    InSettings(copy, [](TFormSettings& settings) {
      TypeInto(settings.EditName, QStringLiteral("Ann"));
      PressOk(settings);
    });
    const QByteArray portLine = "Port=" + QByteArray::number(port) + "\r\n";
    QCOMPARE(SettingsOf(copy),
             "[Parlvox]\r\n" + portLine +
                 "; kept\r\nLog=1\r\nThisName=Ann\r\nFavIP=\r\nNotifySound=\r\n"
                 "StartMinimzed=0\r\nFont=Tahoma\r\nFontSize=9\r\nFontColor=-2147483630\r\n"
                 "BackColor=-2147483633\r\nIdle=5\r\n[Other]\r\nThisName=not ours\r\n");
    QVERIFY(copy.Settings->CheckBoxLog->isChecked());
  }

  // Name and host count on OK only; the close button keeps the typed texts for next time.
  void NameAndHostTakeEffectOnOk() {
    TCopy copy(FreePort(), "ThisName=Ann\r\n");
    QCOMPARE(copy.Form->windowTitle(), QStringLiteral("Parlvox: Ann"));
    const QByteArray before = SettingsOf(copy);
    InSettings(copy, [](TFormSettings& settings) {
      TypeInto(settings.EditName, QStringLiteral("  Bob "));
      TypeInto(settings.EditIP, QStringLiteral("far.example"));
      settings.close();
    });
    QCOMPARE(copy.Form->windowTitle(), QStringLiteral("Parlvox: Ann"));
    QCOMPARE(copy.Form->Core.Exchange.ThisName, QByteArray("Ann"));
    QCOMPARE(SettingsOf(copy), before);

    InSettings(copy, [](TFormSettings& settings) {
      QCOMPARE(settings.EditName->text(), QStringLiteral("  Bob "));
      PressOk(settings);
    });
    QCOMPARE(copy.Form->windowTitle(), QStringLiteral("Parlvox:   Bob "));
    QCOMPARE(copy.Form->Core.Control.FavIP, QByteArray("far.example"));
    QVERIFY(SettingsOf(copy).contains("\r\nThisName=  Bob \r\nFavIP=far.example\r\n"));
    // Read back at the next start without the blanks around it.
    TCopy next(FreePort(), SettingsOf(copy).mid(QByteArray("[Parlvox]\r\n").size()));
    QCOMPARE(next.Form->Core.Exchange.ThisName, QByteArray("Bob"));
  }

  // A refused write: the box, the dialog stays open, what came before the failure stays done.
  void RefusedSaveKeepsTheDialogOpen() {
    TCopy copy(FreePort(), "ThisName=Ann\r\nFavIP=old.host\r\n");
    const QByteArray before = SettingsOf(copy);
    bool openAfterOk = false;
    InSettings(copy, [&](TFormSettings& settings) {
      TypeInto(settings.EditName, QStringLiteral("Bob"));
      TypeInto(settings.EditIP, QStringLiteral("new.host"));
      TFileSizeLimit tooSmall(16);
      PressOk(settings);
      openAfterOk = settings.isVisible();
    });
    QVERIFY(openAfterOk);
    QCOMPARE(Boxes->Texts(),
             QStringList{QStringLiteral("Unable to write to %1.").arg(copy.Form->SettingsPath())});
    QCOMPARE(copy.Form->Core.Exchange.ThisName, QByteArray("Bob"));
    QCOMPARE(copy.Form->Core.Control.FavIP, QByteArray("old.host"));
    QCOMPARE(copy.Form->windowTitle(), QStringLiteral("Parlvox: Ann"));
    QCOMPARE(SettingsOf(copy), before);
  }

  // The port box starts at the stored port, so a stored idle time other than 5 keeps it.
  void StoredPortStaysInForce_data() {
    QTest::addColumn<QByteArray>("idle");
    QTest::addColumn<QString>("idleShown");
    QTest::newRow("idle as designed") << QByteArray("Idle=5\r\n") << "5";
    QTest::newRow("idle 10") << QByteArray("Idle=10\r\n") << "10";
    QTest::newRow("idle 0 shows as 1") << QByteArray("Idle=0\r\n") << "1";
    QTest::newRow("idle 99 shows as 60") << QByteArray("Idle=99\r\n") << "60";
  }
  void StoredPortStaysInForce() {
    QFETCH(QByteArray, idle);
    QFETCH(QString, idleShown);
    const quint16 port = FreePort();
    TCopy copy(port, idle);
    TConnectionControl& control = copy.Form->Core.Control;
    QCOMPARE(copy.Settings->SpinEditIdle->Text(), idleShown);
    QCOMPARE(copy.Settings->SpinEdit1->Value(), qint32(port));
    QCOMPARE(control.ServerSocket.ListeningPort(), port);
    QCOMPARE(control.ClientSocket.Port(), qint32(port));
    QVERIFY(Boxes->Boxes.isEmpty());
    InSettings(copy, PressOk);
    QVERIFY(SettingsOf(copy).contains("\r\nIdle=" + idleShown.toLatin1() + "\r\n"));
  }

  // Every keystroke in the port box drops the link and moves the listener; a taken port
  // on the way is reported and leaves nothing listening until the next change.
  void TypingThePortWhileConnected() {
    const quint16 port = FreePort();
    TCopy copy(port);
    TConnectionControl& control = copy.Form->Core.Control;
    auto peer = ConnectRawPeer(port);
    QVERIFY(peer);
    QTRY_VERIFY(control.Connected);
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::AnyIPv4, 0));
    const QString takenPort = QString::number(taken.serverPort());
    const QString freePort = QString::number(FreePort());

    InSettings(copy, [&](TFormSettings& settings) {
      TypeInto(settings.SpinEdit1, takenPort);
      QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
      QVERIFY(!control.Connected);
      QVERIFY(!control.ServerSocket.Active());
      QVERIFY(!Boxes->Boxes.isEmpty());
      QVERIFY2(IsTakenPortError(Boxes->Boxes.last().Text), qPrintable(Boxes->Boxes.last().Text));
      TypeInto(settings.SpinEdit1, freePort);
      settings.close();
    });
    QCOMPARE(control.ServerSocket.ListeningPort(), freePort.toUShort());
    QCOMPARE(control.ClientSocket.Port(), freePort.toInt());
    QVERIFY(copy.Form->PanelText(TStatusPanel::Listening).startsWith("Listening..."));
  }

  // The idle box, the logging box and "Start minimized" are read where they are, OK or not.
  void LiveControlsCountAtOnce() {
    const quint16 port = FreePort();
    TCopy copy(port, "ThisName=Ann\r\n");
    InSettings(copy, [&](TFormSettings& settings) {
      TypeInto(settings.SpinEditIdle, QString());
      // An empty box reads as its minimum.
      QCOMPARE(copy.Form->IdleMinutes(), 1);
      TypeInto(settings.SpinEditIdle, QStringLiteral("0"));
      // Typed, it counts unclamped.
      QCOMPARE(copy.Form->IdleMinutes(), 0);
      settings.CheckBoxLog->setChecked(true);
      settings.CheckBoxMinimzed->setChecked(true);
      settings.close();
    });
    QVERIFY(copy.Form->LogChecked());
    QVERIFY(copy.Form->StartMinimizedChecked());
    auto peer = ConnectRawPeer(port);
    QVERIFY(peer);
    peer->write("Bob: hi");
    QTRY_COMPARE(ReadFile(copy.Dir.filePath("Ann.txt")), QByteArray("Bob: hi\r\n"));
  }

  // A background picked, even unchanged, is an explicit colour from then on.
  void BackgroundFromThePicker_data() {
    QTest::addColumn<QColor>("picked");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("pure red") << QColor(255, 0, 0) << QByteArray("BackColor=255");
    QTest::newRow("blue") << QColor(0, 0, 255) << QByteArray("BackColor=16711680");
  }
  void BackgroundFromThePicker() {
    QFETCH(QColor, picked);
    QFETCH(QByteArray, stored);
    TCopy copy(FreePort());
    InSettings(
        copy,
        [](TFormSettings& settings) {
          QTest::mouseClick(settings.ButtonColor, Qt::LeftButton);
          PressOk(settings);
        },
        [&](QDialog& shown) {
          auto& colours = static_cast<QColorDialog&>(shown);
          colours.setCurrentColor(picked);
          colours.accept();
        });
    QCOMPARE(copy.Form->Memo2->palette().color(QPalette::Base), picked);
    QVERIFY(SettingsOf(copy).contains("\r\n" + stored + "\r\n"));
  }

  void BackgroundConfirmedUnchangedBecomesExplicit() {
    TCopy copy(FreePort());
    const QColor shownBefore = copy.Form->Memo2->palette().color(QPalette::Base);
    InSettings(
        copy,
        [](TFormSettings& settings) { QTest::mouseClick(settings.ButtonColor, Qt::LeftButton); },
        [](QDialog& shown) { shown.accept(); });
    const qint32 value = copy.Form->Memo2->BackgroundColour();
    QVERIFY(value >= 0);
    QCOMPARE(QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF), shownBefore);
  }

  // The font picker's face and size count at once and are stored; the style is not.
  void FontFromThePicker() {
    TCopy copy(FreePort());
    QFont chosen(QStringLiteral("Liberation Serif"));
    chosen.setPointSize(14);
    chosen.setBold(true);
    InSettings(
        copy,
        [](TFormSettings& settings) {
          QTest::mouseClick(settings.ButtonFont, Qt::LeftButton);
          PressOk(settings);
        },
        [&](QDialog& shown) {
          auto& fonts = static_cast<QFontDialog&>(shown);
          fonts.setCurrentFont(chosen);
          fonts.accept();
        });
    QVERIFY(copy.Form->Memo2->font().bold());
    QCOMPARE(copy.Form->Memo2->font().pointSize(), 14);
    const QByteArray saved = SettingsOf(copy);
    QVERIFY2(saved.contains("\r\nFont=" + ToCodePage(copy.Form->Memo2->font().family()) + "\r\n"),
             saved.constData());
    QVERIFY(saved.contains("\r\nFontSize=14\r\n"));
  }

  // A cancelled picker changes nothing.
  void CancelledPickersChangeNothing() {
    TCopy copy(FreePort());
    const QFont font = copy.Form->Memo2->font();
    const qint32 background = copy.Form->Memo2->BackgroundColour();
    InSettings(
        copy,
        [](TFormSettings& settings) {
          for (QWidget* button : {static_cast<QWidget*>(settings.ButtonFont),
                                  static_cast<QWidget*>(settings.ButtonColor),
                                  static_cast<QWidget*>(settings.ToolButton1)}) {
            QTest::mouseClick(button, Qt::LeftButton);
          }
        },
        [](QDialog& shown) { shown.reject(); });
    QCOMPARE(copy.Form->Memo2->font(), font);
    QCOMPARE(copy.Form->Memo2->BackgroundColour(), background);
    QCOMPARE(copy.Form->Core.Sound.NotifySound, QByteArray());
  }

  // A sound file picked counts at once; the next OK stores it.
  void SoundFileFromThePicker() {
    TCopy copy(FreePort());
    const QString sound = copy.Dir.filePath("ding.wav");
    WriteFile(sound, "not played here");
    InSettings(
        copy,
        [](TFormSettings& settings) {
          QTest::mouseClick(settings.ToolButton1, Qt::LeftButton);
          PressOk(settings);
        },
        [&](QDialog& shown) {
          auto& files = static_cast<QFileDialog&>(shown);
          QCOMPARE(files.nameFilters(), (QStringList{"WAV files (*.wav)", "All files (*.*)"}));
          files.selectFile(sound);
          shown.accept();
        });
    QCOMPARE(copy.Form->Core.Sound.NotifySound, ToCodePage(sound));
    QVERIFY(SettingsOf(copy).contains("\r\nNotifySound=" + ToCodePage(sound) + "\r\n"));
  }

  // A right button on the sound button tries the sound: with none chosen, the box says why.
  void RightButtonTriesTheSound() {
    TCopy copy(FreePort());
    InSettings(copy, [](TFormSettings& settings) {
      QTest::mousePress(settings.ToolButton1, Qt::RightButton);
      QTest::mouseRelease(settings.ToolButton1, Qt::RightButton);
      settings.close();
    });
    QCOMPARE(Boxes->Boxes.size(), 1);
    QCOMPARE(Boxes->Boxes[0].Icon, TBoxIcon::Error);
  }

  // "Connect Friend" without a host asks for it; OK with a host typed connects to it.
  void ConnectFriendAsksForTheHost() {
    TCopy copy(FreePort());
    TRawServer far;
    QVERIFY(far.Listening());
    copy.Form->Core.Control.ClientSocket.SetPort(far.Port());
    TDialogAnswer answer([](QDialog& shown) {
      auto& settings = static_cast<TFormSettings&>(shown);
      TypeInto(settings.EditIP, QStringLiteral("127.0.0.1"));
      PressOk(settings);
    });
    QTest::mouseClick(copy.Form->ToolButton3, Qt::LeftButton);
    auto peer = far.NextPeer();
    QVERIFY(peer);
    QTRY_VERIFY(copy.Form->Core.Control.Connected);
  }

  // Esc keeps the dialog open; Enter presses OK.
  void KeysOfTheDialog() {
    TCopy copy(FreePort());
    bool openAfterEsc = false;
    InSettings(copy, [&](TFormSettings& settings) {
      QTest::keyClick(settings.EditName, Qt::Key_Escape);
      openAfterEsc = settings.isVisible();
      QTest::keyClick(settings.EditName, Qt::Key_Return);
    });
    QVERIFY(openAfterEsc);
    QVERIFY(QFile::exists(copy.Form->SettingsPath()));
  }

 private:
  std::unique_ptr<TBoxRecorder> Boxes;
};

QTEST_MAIN(TSettingsTest)
#include "tst_Settings.moc"
