// The settings dialog over a real settings file and real loopback sockets, driven as the
// user drives it: what OK writes, what takes effect at once, the port and idle boxes, the
// pickers and the sound button.

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "CodePage.h"
#include "ColourValues.h"
#include "FontPicker.h"
#include "Settings.h"
#include "TestDialogs.h"
#include "TestErrors.h"
#include "WindowsInFolder.h"

namespace {

// What an untouched start stores at its first OK.
const QByteArray UntouchedSave =
    "[Parlvox]\r\nThisName=\r\nFavIP=\r\nNotifySound=\r\nStartMinimzed=0\r\nFont=Tahoma\r\n"
    "FontSize=9\r\nFontColor=-2147483630\r\nBackColor=-2147483633\r\nIdle=5\r\nLog=0\r\n";

QLineEdit* EditOf(const QDialog& dialog, const char* name) {
  return ControlOf<QLineEdit>(dialog, name);
}

TSpinEdit* SpinOf(const QDialog& dialog, const char* name) {
  return ControlOf<TSpinEdit>(dialog, name);
}

QByteArray SettingsOf(const TWindowsInFolder& copy) {
  return ReadFile(copy.SettingsPath());
}

// Shows the settings dialog as the settings button does and plays the user's part in it and
// in any picker it opens.
void InSettings(TWindowsInFolder& copy, const std::function<void(TFormSettings&)>& user,
                const std::function<void(QDialog&)>& picker = {}) {
  TFormSettings& settings = *copy.Settings;
  TDialogAnswer answer([&](QDialog& shown) {
    if (&shown == &settings) {
      user(settings);
    } else if (picker) {
      picker(shown);
    }
  });
  QTest::mouseClick(ButtonOf(*copy.Form, "ToolButtonSettings"), Qt::LeftButton);
}

void PressOk(TFormSettings& settings) {
  QTest::mouseClick(ControlOf<QPushButton>(settings, "ButtonOK"), Qt::LeftButton);
}

// Opens a picker with its button in the settings dialog, plays the user's part in it and in
// what it opens, then presses OK.
void PickThenOk(TWindowsInFolder& copy, const char* button,
                const std::function<void(QDialog&)>& picker) {
  InSettings(
      copy,
      [button](TFormSettings& settings) {
        QTest::mouseClick(ControlOf<QAbstractButton>(settings, button), Qt::LeftButton);
        PressOk(settings);
      },
      picker);
}

void PressPickerOk(TFontPicker& picker) {
  QTest::mouseClick(ControlOf<QDialogButtonBox>(picker, "Buttons")->button(QDialogButtonBox::Ok),
                    Qt::LeftButton);
}

// The colour chosen in the picker's list by its name, with the keys a user would press.
void ChooseColour(TFontPicker& picker, const QString& name) {
  QComboBox* colours = ControlOf<QComboBox>(picker, "ColourBox");
  const int index = colours->findText(name);
  QVERIFY(index >= 0);
  colours->setFocus();
  while (colours->currentIndex() != index) {
    QTest::keyClick(colours, colours->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
  }
}

// A face that the picker lists, other than the one given.
QString OtherListedFace(const TFontPicker& picker, const QString& face) {
  const QListWidget& faces = *ControlOf<QListWidget>(picker, "FaceList");
  for (int row = 0; row < faces.count(); ++row) {
    if (faces.item(row)->text() != face) return faces.item(row)->text();
  }
  return {};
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

  // Showing the main window leaves the dialogs' faces unloaded and their labels unmeasured:
  // each dialog's look waits for its own first show.
  void LooksWaitForTheFirstShow() {
    TWindowsInFolder copy(FreePort());
    QVERIFY(QTest::qWaitForWindowExposed(copy.Form));
    const QList<QDialog*> dialogs{copy.Settings, &copy.Windows->FormConnect(),
                                  &copy.Windows->FormAbout()};
    for (QDialog* dialog : dialogs) QVERIFY(dialog->font().pixelSize() != 11);
    for (QDialog* dialog : dialogs) {
      dialog->show();
      QCOMPARE(dialog->font().pixelSize(), 11);
      dialog->hide();
    }
  }

  // Once the dialog shows, in its designed pixel height, each label is as wide as its text.
  void LabelsFitTheirTextsWhenShown() {
    TWindowsInFolder copy(FreePort());
    TFormSettings& dialog = *copy.Settings;
    dialog.show();
    QCOMPARE(dialog.font().pixelSize(), 11);
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>(QRegularExpression("^Label[1-6]$"));
    QCOMPARE(labels.size(), 6);
    for (const QLabel* label : labels) {
      const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
      QVERIFY2(label->width() >= textWidth && label->width() <= textWidth + 3,
               qPrintable(label->objectName()));
    }
  }

  // With no settings file, the first OK writes the header and the ten keys in order.
  void FirstSaveOfAnUntouchedStart() {
    TWindowsInFolder copy(std::nullopt);
    QVERIFY(!QFile::exists(copy.SettingsPath()));
    InSettings(copy, PressOk);
    QCOMPARE(SettingsOf(copy), UntouchedSave);
    QCOMPARE(copy.Form->windowTitle(), QStringLiteral("Parlvox: "));
    QVERIFY(!copy.Settings->isVisible());
  }

  // A save rewrites the ten keys in place and leaves every other line as it was.
  void SaveKeepsWhatItDoesNotKnow() {
    const quint16 port = FreePort();
    TWindowsInFolder copy(port, "; kept\r\nLog=1\r\n[Other]\r\nThisName=not ours\r\n");
    InSettings(copy, [](TFormSettings& settings) {
      TypeInto(EditOf(settings, "EditName"), QStringLiteral("Ann"));
      PressOk(settings);
    });
    const QByteArray portLine = "Port=" + QByteArray::number(port) + "\r\n";
    QCOMPARE(SettingsOf(copy),
             "[Parlvox]\r\n" + portLine +
                 "; kept\r\nLog=1\r\nThisName=Ann\r\nFavIP=\r\nNotifySound=\r\n"
                 "StartMinimzed=0\r\nFont=Tahoma\r\nFontSize=9\r\nFontColor=-2147483630\r\n"
                 "BackColor=-2147483633\r\nIdle=5\r\n[Other]\r\nThisName=not ours\r\n");
    QVERIFY(copy.Settings->LogChecked());
  }

  // Name and host count on OK only; the close button keeps the typed texts for next time.
  void NameAndHostTakeEffectOnOk() {
    TWindowsInFolder copy(FreePort(), "ThisName=Ann\r\n");
    QCOMPARE(copy.Form->windowTitle(), QStringLiteral("Parlvox: Ann"));
    const QByteArray before = SettingsOf(copy);
    InSettings(copy, [](TFormSettings& settings) {
      TypeInto(EditOf(settings, "EditName"), QStringLiteral("  Bob "));
      TypeInto(EditOf(settings, "EditIP"), QStringLiteral("far.example"));
      settings.close();
    });
    QCOMPARE(copy.Form->windowTitle(), QStringLiteral("Parlvox: Ann"));
    QCOMPARE(copy.Core().UserStrings().ThisName, QByteArray("Ann"));
    QCOMPARE(SettingsOf(copy), before);

    InSettings(copy, [](TFormSettings& settings) {
      QCOMPARE(EditOf(settings, "EditName")->text(), QStringLiteral("  Bob "));
      PressOk(settings);
    });
    QCOMPARE(copy.Form->windowTitle(), QStringLiteral("Parlvox:   Bob "));
    QCOMPARE(copy.Core().UserStrings().FavIP, QByteArray("far.example"));
    QVERIFY(SettingsOf(copy).contains("\r\nThisName=  Bob \r\nFavIP=far.example\r\n"));
    // Read back at the next start without the blanks around it.
    TWindowsInFolder next(FreePort(), SettingsOf(copy).mid(QByteArray("[Parlvox]\r\n").size()));
    QCOMPARE(next.Core().UserStrings().ThisName, QByteArray("Bob"));
  }

  // A refused write: the box, the dialog stays open, what came before the failure stays done.
  void RefusedSaveKeepsTheDialogOpen() {
    TWindowsInFolder copy(FreePort(), "ThisName=Ann\r\nFavIP=old.host\r\n");
    const QByteArray before = SettingsOf(copy);
    bool openAfterOk = false;
    InSettings(copy, [&](TFormSettings& settings) {
      TypeInto(EditOf(settings, "EditName"), QStringLiteral("Bob"));
      TypeInto(EditOf(settings, "EditIP"), QStringLiteral("new.host"));
      TFileSizeLimit tooSmall(16);
      PressOk(settings);
      openAfterOk = settings.isVisible();
    });
    QVERIFY(openAfterOk);
    QCOMPARE(Boxes->Texts(),
             QStringList{QStringLiteral("Unable to write to %1.").arg(copy.SettingsPath())});
    QCOMPARE(copy.Core().UserStrings().ThisName, QByteArray("Bob"));
    QCOMPARE(copy.Core().UserStrings().FavIP, QByteArray("old.host"));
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
    TWindowsInFolder copy(port, idle);
    const TConnectionControl& control = copy.Parts().Control;
    QCOMPARE(SpinOf(*copy.Settings, "SpinEditIdle")->Text(), idleShown);
    QCOMPARE(SpinOf(*copy.Settings, "SpinEdit1")->Value(), qint32(port));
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
    TWindowsInFolder copy(port);
    const TConnectionControl& control = copy.Parts().Control;
    auto peer = ConnectRawPeer(port);
    QVERIFY(peer);
    QTRY_VERIFY(control.Connected);
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::AnyIPv4, 0));
    const QString takenPort = QString::number(taken.serverPort());
    const QString freePort = QString::number(FreePort());

    InSettings(copy, [&](TFormSettings& settings) {
      TypeInto(SpinOf(settings, "SpinEdit1"), takenPort);
      QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
      QVERIFY(!control.Connected);
      QVERIFY(!control.ServerSocket.Active());
      QVERIFY(!Boxes->Boxes.isEmpty());
      QVERIFY2(IsTakenPortError(Boxes->Boxes.last().Text), qPrintable(Boxes->Boxes.last().Text));
      TypeInto(SpinOf(settings, "SpinEdit1"), freePort);
      settings.close();
    });
    QCOMPARE(control.ServerSocket.ListeningPort(), freePort.toUShort());
    QCOMPARE(control.ClientSocket.Port(), freePort.toInt());
    QVERIFY(PanelTextOf(*copy.Form, TStatusPanel::Listening).startsWith("Listening..."));
  }

  // The idle box, the logging box and "Start minimized" are read where they are, OK or not.
  void LiveControlsCountAtOnce() {
    const quint16 port = FreePort();
    TWindowsInFolder copy(port, "ThisName=Ann\r\n");
    InSettings(copy, [&](TFormSettings& settings) {
      TypeInto(SpinOf(settings, "SpinEditIdle"), QString());
      // An empty box reads as its minimum.
      QCOMPARE(copy.Parts().Window.IdleMinutes(), 1);
      TypeInto(SpinOf(settings, "SpinEditIdle"), QStringLiteral("0"));
      // Typed, it counts unclamped.
      QCOMPARE(copy.Parts().Window.IdleMinutes(), 0);
      ControlOf<QCheckBox>(settings, "CheckBoxLog")->setChecked(true);
      ControlOf<QCheckBox>(settings, "CheckBoxMinimzed")->setChecked(true);
      settings.close();
    });
    QVERIFY(copy.Parts().Window.LogChecked());
    QVERIFY(copy.Parts().Window.StartMinimizedChecked());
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
    TWindowsInFolder copy(FreePort());
    PickThenOk(copy, "ButtonColor", [&](QDialog& shown) {
      auto& colours = static_cast<QColorDialog&>(shown);
      colours.setCurrentColor(picked);
      colours.accept();
    });
    QCOMPARE(Memo2Of(*copy.Form)->palette().color(QPalette::Base), picked);
    QVERIFY(SettingsOf(copy).contains("\r\n" + stored + "\r\n"));
  }

  void BackgroundConfirmedUnchangedBecomesExplicit() {
    TWindowsInFolder copy(FreePort());
    const QColor shownBefore = Memo2Of(*copy.Form)->palette().color(QPalette::Base);
    InSettings(
        copy,
        [](TFormSettings& settings) {
          QTest::mouseClick(ControlOf<QPushButton>(settings, "ButtonColor"), Qt::LeftButton);
        },
        [](QDialog& shown) { shown.accept(); });
    const qint32 value = Memo2Of(*copy.Form)->BackgroundColour();
    QVERIFY(value >= 0);
    QCOMPARE(QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF), shownBefore);
  }

  // The font picker, preset from the view and answered as the user answers it: what the view
  // shows afterwards and what the next OK stores. Only a colour changed in the picker
  // becomes the view's; the style is shown but not stored.
  void FontFromThePicker_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("face");
    QTest::addColumn<QByteArray>("saved");

    const QByteArray untouched = "Font=Tahoma\r\nFontSize=9\r\nFontColor=-2147483630\r\n";
    QTest::newRow("system colour, unchanged") << QByteArray() << "confirm"
                                              << "Tahoma" << untouched;
    QTest::newRow("explicit colour, unchanged")
        << QByteArray("FontColor=255\r\n") << "confirm"
        << "Tahoma" << QByteArray("Font=Tahoma\r\nFontSize=9\r\nFontColor=255\r\n");
    QTest::newRow("face not installed, unchanged")
        << QByteArray("Font=No Such Face\r\nFontSize=11\r\n") << "confirm"
        << "No Such Face"
        << QByteArray("Font=No Such Face\r\nFontSize=11\r\nFontColor=-2147483630\r\n");
    QTest::newRow("only the colour, a standard one")
        << QByteArray() << "blue"
        << "Tahoma" << QByteArray("Font=Tahoma\r\nFontSize=9\r\nFontColor=16711680\r\n");
    QTest::newRow("only the colour, another one")
        << QByteArray("FontColor=255\r\n") << "other colour"
        << "Tahoma" << QByteArray("Font=Tahoma\r\nFontSize=9\r\nFontColor=1971210\r\n");
    QTest::newRow("only the face") << QByteArray() << "face"
                                   << "" << QByteArray();
    QTest::newRow("style and effects") << QByteArray() << "bold underline strikeout"
                                       << "Tahoma" << untouched;
    QTest::newRow("only the size")
        << QByteArray() << "size 14"
        << "Tahoma" << QByteArray("Font=Tahoma\r\nFontSize=14\r\nFontColor=-2147483630\r\n");
    QTest::newRow("cancel") << QByteArray("FontColor=255\r\n") << "cancel"
                            << "Tahoma"
                            << QByteArray("Font=Tahoma\r\nFontSize=9\r\nFontColor=255\r\n");
  }
  void FontFromThePicker() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, user);
    QFETCH(QString, face);
    QFETCH(QByteArray, saved);
    TWindowsInFolder copy(FreePort(), stored);
    TConversationView& view = *Memo2Of(*copy.Form);
    const qint32 colourBefore = view.TextColour();
    const QString faceBefore = view.font().family();
    PickThenOk(copy, "ButtonFont", [&](QDialog& shown) {
      if (auto* colours = qobject_cast<QColorDialog*>(&shown)) {
        colours->setCurrentColor(QColor(10, 20, 30));
        colours->accept();
        return;
      }
      auto& picker = static_cast<TFontPicker&>(shown);
      // The face as stored, although a stand-in draws it.
      QCOMPARE(EditOf(picker, "FaceEdit")->text(), faceBefore);
      if (user == "face") {
        face = OtherListedFace(picker, faceBefore);
        TypeInto(EditOf(picker, "FaceEdit"), face);
        saved = "Font=" + ToCodePage(face) + "\r\nFontSize=9\r\nFontColor=-2147483630\r\n";
      }
      if (user == "blue") ChooseColour(picker, "Blue");
      if (user == "other colour")
        QTest::mouseClick(ControlOf<QPushButton>(picker, "CustomColourButton"), Qt::LeftButton);
      if (user.startsWith("bold")) {
        TypeInto(EditOf(picker, "StyleEdit"), QStringLiteral("bold"));
        QTest::keyClick(ControlOf<QCheckBox>(picker, "UnderlineBox"), Qt::Key_Space);
        QTest::keyClick(ControlOf<QCheckBox>(picker, "StrikeOutBox"), Qt::Key_Space);
      }
      if (user == "size 14") TypeInto(EditOf(picker, "SizeEdit"), QStringLiteral("14"));
      if (user == "cancel") {
        TypeInto(EditOf(picker, "SizeEdit"), QStringLiteral("20"));
        ChooseColour(picker, "Red");
        QTest::keyClick(EditOf(picker, "FaceEdit"), Qt::Key_Escape);
        return;
      }
      PressPickerOk(picker);
    });
    QCOMPARE(view.font().family(), face);
    const bool styled = user.startsWith("bold");
    QCOMPARE(view.font().bold(), styled);
    QCOMPARE(view.font().underline(), styled);
    QCOMPARE(view.font().strikeOut(), styled);
    if (user == "blue" || user == "other colour") {
      QVERIFY(view.TextColour() != colourBefore);
    } else {
      QCOMPARE(view.TextColour(), colourBefore);
    }
    QCOMPARE(view.palette().color(QPalette::Text),
             ScreenColour(view.TextColour(), QGuiApplication::palette()));
    const QByteArray file = SettingsOf(copy);
    for (const QByteArray& line : saved.split('\n')) {
      if (!line.isEmpty()) QVERIFY2(file.contains("\n" + line + '\n'), file.constData());
    }
  }

  // The stored size is shown as near as fonts go and stored back as it was, until the user
  // picks another.
  void FontSizeKeptAsStored_data() {
    QTest::addColumn<qint32>("size");
    QTest::addColumn<int>("shownSize");
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("-5") << -5 << 1;
    QTest::newRow("9") << 9 << 9;
    QTest::newRow("72") << 72 << 72;
  }
  void FontSizeKeptAsStored() {
    QFETCH(qint32, size);
    QFETCH(int, shownSize);
    const QByteArray line = "\r\nFontSize=" + QByteArray::number(size) + "\r\n";
    TWindowsInFolder copy(FreePort(), line.mid(2));
    QCOMPARE(Memo2Of(*copy.Form)->font().pointSize(), shownSize);
    InSettings(copy, PressOk);
    QVERIFY(SettingsOf(copy).contains(line));
    QString sizeInPicker;
    PickThenOk(copy, "ButtonFont", [&](QDialog& shown) {
      auto& picker = static_cast<TFontPicker&>(shown);
      sizeInPicker = EditOf(picker, "SizeEdit")->text();
      PressPickerOk(picker);
    });
    QCOMPARE(sizeInPicker, QString::number(size));
    QCOMPARE(Memo2Of(*copy.Form)->font().pointSize(), shownSize);
    QVERIFY(SettingsOf(copy).contains(line));
  }

  // OK with a face, style or size that the picker cannot give says why and leaves it open.
  void FontPickerRefusesWhatItCannotGive_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown face")
        << "face"
        << "No Such Face"
        << "There is no font with that name. Choose a font from the list of fonts.";
    QTest::newRow("empty face")
        << "face"
        << ""
        << "There is no font with that name. Choose a font from the list of fonts.";
    QTest::newRow("unknown style")
        << "style"
        << "Wavy"
        << "There is no style with that name. Choose a style from the list of styles.";
    QTest::newRow("size in words") << "size"
                                   << "big"
                                   << "The size must be a whole number.";
    QTest::newRow("size beyond 32 bits") << "size"
                                         << "2147483648"
                                         << "The size must be a whole number.";
    QTest::newRow("size with a fraction") << "size"
                                          << "9.5"
                                          << "The size must be a whole number.";
  }
  void FontPickerRefusesWhatItCannotGive() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, error);
    TWindowsInFolder copy(FreePort());
    const QFont before = Memo2Of(*copy.Form)->font();
    bool openAfterOk = false;
    InSettings(
        copy,
        [](TFormSettings& settings) {
          QTest::mouseClick(ControlOf<QPushButton>(settings, "ButtonFont"), Qt::LeftButton);
          settings.close();
        },
        [&](QDialog& shown) {
          auto& picker = static_cast<TFontPicker&>(shown);
          QLineEdit* edit = field == "face"    ? EditOf(picker, "FaceEdit")
                            : field == "style" ? EditOf(picker, "StyleEdit")
                                               : EditOf(picker, "SizeEdit");
          TypeInto(edit, typed);
          PressPickerOk(picker);
          openAfterOk = picker.isVisible();
          picker.reject();
        });
    QVERIFY(openAfterOk);
    QCOMPARE(Boxes->Texts(), QStringList{error});
    QCOMPARE(Memo2Of(*copy.Form)->font(), before);
  }

  // Keys alone: Down in the face box walks the list, typing finds a face by its beginning.
  void FontPickerByKeys() {
    TWindowsInFolder copy(FreePort());
    TFontPicker picker;
    picker.Preset(Memo2Of(*copy.Form)->font(), 9, Qt::black);
    picker.show();
    picker.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&picker));
    QLineEdit* faceEdit = EditOf(picker, "FaceEdit");
    const QListWidget& faces = *ControlOf<QListWidget>(picker, "FaceList");
    QCOMPARE(QApplication::focusWidget(), faceEdit);
    QVERIFY(faces.count() > 1);
    const QString first = faces.item(0)->text();
    TypeInto(faceEdit, first.left(2));
    QCOMPARE(faces.currentItem()->text().left(2).toLower(), first.left(2).toLower());
    QTest::keyClick(faceEdit, Qt::Key_Down);
    QCOMPARE(faceEdit->text(), faces.currentItem()->text());
    QTest::keyClick(faceEdit, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), EditOf(picker, "StyleEdit"));
    for (const char* label : {"FaceLabel", "StyleLabel", "SizeLabel"}) {
      QVERIFY(ControlOf<QLabel>(picker, label)->buddy());
    }
  }

  // A cancelled picker changes nothing.
  void CancelledPickersChangeNothing() {
    TWindowsInFolder copy(FreePort());
    const QFont font = Memo2Of(*copy.Form)->font();
    const qint32 background = Memo2Of(*copy.Form)->BackgroundColour();
    InSettings(
        copy,
        [](TFormSettings& settings) {
          for (const char* button : {"ButtonFont", "ButtonColor", "ToolButton1"}) {
            QTest::mouseClick(ControlOf<QAbstractButton>(settings, button), Qt::LeftButton);
          }
        },
        [](QDialog& shown) { shown.reject(); });
    QCOMPARE(Memo2Of(*copy.Form)->font(), font);
    QCOMPARE(Memo2Of(*copy.Form)->BackgroundColour(), background);
    QCOMPARE(copy.Core().UserStrings().NotifySound, QByteArray());
  }

  // A sound file picked counts at once; the next OK stores it.
  void SoundFileFromThePicker() {
    TWindowsInFolder copy(FreePort());
    const QString sound = copy.Dir.filePath("ding.wav");
    WriteFile(sound, "not played here");
    PickThenOk(copy, "ToolButton1", [&](QDialog& shown) {
      auto& files = static_cast<QFileDialog&>(shown);
      QCOMPARE(files.nameFilters(), (QStringList{"WAV files (*.wav)", "All files (*.*)"}));
      files.selectFile(sound);
      shown.accept();
    });
    QCOMPARE(copy.Core().UserStrings().NotifySound, ToCodePage(sound));
    QVERIFY(SettingsOf(copy).contains("\r\nNotifySound=" + ToCodePage(sound) + "\r\n"));
  }

  // A right button on the sound button tries the sound: with none chosen, the box says why.
  void RightButtonTriesTheSound() {
    TWindowsInFolder copy(FreePort());
    InSettings(copy, [](TFormSettings& settings) {
      QToolButton* sound = ControlOf<QToolButton>(settings, "ToolButton1");
      QTest::mousePress(sound, Qt::RightButton);
      QTest::mouseRelease(sound, Qt::RightButton);
      settings.close();
    });
    QCOMPARE(Boxes->Boxes.size(), 1);
    QCOMPARE(Boxes->Boxes[0].Icon, TBoxIcon::Error);
  }

  // "Connect Friend" without a host asks for it; OK with a host typed connects to it.
  void ConnectFriendAsksForTheHost() {
    TWindowsInFolder copy(FreePort());
    TRawServer far;
    QVERIFY(far.Listening());
    copy.ConnectOutToPort(far.Port());
    TDialogAnswer answer([](QDialog& shown) {
      auto& settings = static_cast<TFormSettings&>(shown);
      TypeInto(EditOf(settings, "EditIP"), QStringLiteral("127.0.0.1"));
      PressOk(settings);
    });
    QTest::mouseClick(ButtonOf(*copy.Form, "ToolButton3"), Qt::LeftButton);
    auto peer = far.NextPeer();
    QVERIFY(peer);
    QTRY_VERIFY(copy.Parts().Control.Connected);
  }

  // Esc keeps the dialog open; Enter presses OK.
  void KeysOfTheDialog() {
    TWindowsInFolder copy(FreePort());
    bool openAfterEsc = false;
    InSettings(copy, [&](TFormSettings& settings) {
      QTest::keyClick(EditOf(settings, "EditName"), Qt::Key_Escape);
      openAfterEsc = settings.isVisible();
      QTest::keyClick(EditOf(settings, "EditName"), Qt::Key_Return);
    });
    QVERIFY(openAfterEsc);
    QVERIFY(QFile::exists(copy.SettingsPath()));
  }

 private:
  std::unique_ptr<TBoxRecorder> Boxes;
};

QTEST_MAIN(TSettingsTest)
#include "tst_Settings.moc"
