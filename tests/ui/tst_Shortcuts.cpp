// The main window's keys on the offscreen platform: each clicks its toolbar button from
// either focusable control, so the click's own handler runs, and the hints name the keys.
// The listen and exit keys are tried with the clicks they stand for, in tst_ChatForm.
// Text typed while the conversation has the focus goes to the input line.

#include <QApplication>
#include <QTcpSocket>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "ConnectTo.h"
#include "Settings.h"
#include "TestDialogs.h"
#include "TestSounds.h"
#include "WindowsInFolder.h"
#include "main.h"

class TShortcutsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { Boxes = std::make_unique<TBoxRecorder>(); }
  void cleanup() { Boxes.reset(); }

  // Each key clicks its button once, whichever control holds the focus; the focus stays in
  // the window's tab order.
  void KeysClickTheirButtons_data() {
    QTest::addColumn<int>("keys");
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QByteArray>("focus");
    const QList<std::pair<QKeyCombination, QByteArray>> keys{
        {Qt::CTRL | Qt::Key_N, "ToolButton1"}, {Qt::CTRL | Qt::Key_L, "ToolButton8"},
        {Qt::CTRL | Qt::Key_F, "ToolButton3"}, {Qt::CTRL | Qt::Key_Q, "ToolButton7"},
        {Qt::CTRL | Qt::Key_M, "ToolButton5"}, {Qt::CTRL | Qt::Key_Comma, "ToolButtonSettings"},
    };
    for (const auto& [combination, button] : keys) {
      for (const QByteArray& focus : {QByteArray("Memo2"), QByteArray("Edit1")}) {
        QTest::addRow("%s in %s", button.constData(), focus.constData())
            << combination.toCombined() << button << focus;
      }
    }
  }
  void KeysClickTheirButtons() {
    QFETCH(int, keys);
    QFETCH(QByteArray, button);
    QFETCH(QByteArray, focus);
    TWindowsInFolder copy(FreePort());
    TDialogAnswer answer([](QDialog&) {});
    auto* pressed = copy.Form->findChild<QToolButton*>(QString::fromLatin1(button));
    QVERIFY(pressed);
    QVERIFY(copy.Activate(copy.Form->findChild<QWidget*>(QString::fromLatin1(focus))));
    QSignalSpy clicked(pressed, &QToolButton::clicked);
    copy.Press(QKeyCombination::fromCombined(keys));
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(pressed->focusPolicy(), Qt::NoFocus);
    QVERIFY(Boxes->Boxes.isEmpty());
  }

  // The keys of the windows without a button of their own among the others: each opens
  // its window once, from either control.
  void KeysOpenTheirWindows_data() {
    QTest::addColumn<int>("keys");
    QTest::addColumn<QByteArray>("window");
    QTest::addColumn<QByteArray>("focus");
    for (const QByteArray& focus : {QByteArray("Memo2"), QByteArray("Edit1")}) {
      QTest::addRow("settings from %s", focus.constData())
          << (Qt::CTRL | Qt::Key_Comma).toCombined() << QByteArray("TFormSettings") << focus;
      QTest::addRow("about from %s", focus.constData())
          << QKeyCombination(Qt::Key_F1).toCombined() << QByteArray("TFormAbout") << focus;
    }
  }
  void KeysOpenTheirWindows() {
    QFETCH(int, keys);
    QFETCH(QByteArray, window);
    QFETCH(QByteArray, focus);
    TWindowsInFolder copy(FreePort());
    QList<QByteArray> shown;
    TDialogAnswer answer([&](QDialog& dialog) { shown << dialog.metaObject()->className(); });
    QVERIFY(copy.Activate(copy.Form->findChild<QWidget*>(QString::fromLatin1(focus))));
    copy.Press(QKeyCombination::fromCombined(keys));
    QCOMPARE(shown, QList<QByteArray>{window});
    QVERIFY(Boxes->Boxes.isEmpty());
  }

  // Ctrl+M switches the arrival sound off, and again on; the hint follows with the keys.
  void SoundKeysToggleTheSound() {
    TWindowsInFolder copy(FreePort());
    TChatForm& form = *copy.Form;
    QVERIFY(copy.Activate(Memo2Of(form)));
    copy.Press(Qt::CTRL | Qt::Key_M);
    QVERIFY(ButtonOf(form, "ToolButton5")->isChecked());
    QVERIFY(ButtonOf(form, "ToolButton5")->toolTip().endsWith(QStringLiteral(" (Ctrl+M)")));
    copy.Press(Qt::CTRL | Qt::Key_M);
    QVERIFY(!ButtonOf(form, "ToolButton5")->isChecked());
    QVERIFY(ButtonOf(form, "ToolButton5")->toolTip().endsWith(QStringLiteral(" (Ctrl+M)")));
  }

  // A key that types text in the conversation moves the focus to the input line and types
  // there; navigation and copy keys stay the conversation's.
  // Each key comes with the text the keyboard gives it.
  void TypedKeysGoToTheInputLine_data() {
    QTest::addColumn<int>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("typed");
    const auto row = [](const char* name, QKeyCombination keys, const QString& text, bool typed) {
      QTest::newRow(name) << keys.toCombined() << text << typed;
    };
    row("letter", QKeyCombination(Qt::Key_A), QStringLiteral("a"), true);
    row("capital", Qt::SHIFT | Qt::Key_A, QStringLiteral("A"), true);
    row("digit", QKeyCombination(Qt::Key_7), QStringLiteral("7"), true);
    row("blank", QKeyCombination(Qt::Key_Space), QStringLiteral(" "), true);
    row("keypad digit", Qt::KeypadModifier | Qt::Key_5, QStringLiteral("5"), true);
    row("accented", QKeyCombination(Qt::Key_Eacute), QStringLiteral("\u00e9"), true);
    row("left", QKeyCombination(Qt::Key_Left), QString(), false);
    row("down", QKeyCombination(Qt::Key_Down), QString(), false);
    row("page down", QKeyCombination(Qt::Key_PageDown), QString(), false);
    row("home", QKeyCombination(Qt::Key_Home), QString(), false);
    row("end", QKeyCombination(Qt::Key_End), QString(), false);
    row("copy", Qt::CTRL | Qt::Key_C, QStringLiteral("\x03"), false);
    row("select all", Qt::CTRL | Qt::Key_A, QStringLiteral("\x01"), false);
    row("shift right", Qt::SHIFT | Qt::Key_Right, QString(), false);
    row("shift end", Qt::SHIFT | Qt::Key_End, QString(), false);
    row("enter", QKeyCombination(Qt::Key_Return), QStringLiteral("\r"), false);
    row("escape", QKeyCombination(Qt::Key_Escape), QStringLiteral("\x1b"), false);
  }
  void TypedKeysGoToTheInputLine() {
    QFETCH(int, keys);
    QFETCH(QString, text);
    QFETCH(bool, typed);
    TWindowsInFolder copy(FreePort());
    TChatForm& form = *copy.Form;
    QVERIFY(copy.Activate(Memo2Of(form)));
    const QKeyCombination pressed = QKeyCombination::fromCombined(keys);
    QTest::sendKeyEvent(QTest::Click, Memo2Of(form), pressed.key(), text,
                        pressed.keyboardModifiers());
    QCOMPARE(Edit1Of(form)->text(), typed ? text : QString());
    QCOMPARE(QApplication::focusWidget(),
             typed ? static_cast<QWidget*>(Edit1Of(form)) : static_cast<QWidget*>(Memo2Of(form)));
    QVERIFY(Boxes->Boxes.isEmpty());
  }

  // What the user types as soon as the window shows, with the focus where it starts, is
  // sent whole.
  void TextTypedAtStartReachesThePeer() {
    const quint16 port = FreePort();
    TWindowsInFolder copy(port);
    TChatForm& form = *copy.Form;
    copy.Core().UserStrings().ThisName = "Ann";
    auto peer = ConnectRawPeer(port);
    QVERIFY(peer);
    QTRY_VERIFY(copy.Parts().Control.ServerSide);
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), Memo2Of(form));
    for (const QChar ch : QStringLiteral("Hello there")) {
      QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
    }
    copy.Press(QKeyCombination(Qt::Key_Return));
    QByteArray received;
    QTRY_COMPARE(received += peer->readAll(), QByteArray("Ann: Hello there"));
    QVERIFY(Boxes->Boxes.isEmpty());
  }

  // Ctrl+N asks for the computer and connects; pressed again while connected, it ends the
  // connection.
  void ConnectKeysConnectAndDisconnect() {
    TWindowsInFolder copy(FreePort());
    TChatForm& form = *copy.Form;
    TRawServer farSide;
    QVERIFY(farSide.Listening());
    copy.ConnectOutToPort(farSide.Port());
    QVERIFY(copy.Activate(Memo2Of(form)));
    {
      TDialogAnswer answer([](QDialog& shown) { AnswerConnectTo(shown, "127.0.0.1"); });
      copy.Press(Qt::CTRL | Qt::Key_N);
    }
    auto peer = farSide.NextPeer();
    QVERIFY(peer);
    QTRY_VERIFY(copy.Parts().Control.Connected);

    QVERIFY(copy.Activate(Edit1Of(form)));
    copy.Press(Qt::CTRL | Qt::Key_N);
    QVERIFY(!copy.Parts().Control.Connected);
    QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(Boxes->Boxes.isEmpty());
  }

  // Ctrl+F connects to the friend's host at once.
  void FriendKeysConnectToTheFriend() {
    TWindowsInFolder copy(FreePort());
    TChatForm& form = *copy.Form;
    TRawServer farSide;
    QVERIFY(farSide.Listening());
    copy.ConnectOutToPort(farSide.Port());
    copy.Core().UserStrings().FavIP = "127.0.0.1";
    QVERIFY(copy.Activate(Edit1Of(form)));
    copy.Press(Qt::CTRL | Qt::Key_F);
    QVERIFY(farSide.NextPeer());
    QTRY_VERIFY(copy.Parts().Control.Connected);
    QVERIFY(Boxes->Boxes.isEmpty());
  }

  // Alt with a letter never types into a field: where a label begins with the letter, the
  // focus moves to its box; the fields keep their texts.
  void AltLettersMoveTheFocus_data() {
    QTest::addColumn<QByteArray>("dialog");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QByteArray>("to");
    const auto row = [](const char* dialog, const char* from, Qt::Key key, const char* to) {
      QTest::addRow("%s: %s, Alt+%c", dialog, from, char(key))
          << QByteArray(dialog) << QByteArray(from) << int(key) << QByteArray(to);
    };
    row("settings", "EditName", Qt::Key_F, "EditIP");
    row("settings", "EditIP", Qt::Key_Y, "EditName");
    row("settings", "EditName", Qt::Key_I, "SpinEditIdle");
    row("settings", "EditIP", Qt::Key_U, "SpinEdit1");
    row("settings", "SpinEdit1", Qt::Key_N, "ToolButton1");
    row("settings", "EditName", Qt::Key_L, "CheckBoxLog");
    row("settings", "EditIP", Qt::Key_Q, "EditIP");
    row("settings", "SpinEditIdle", Qt::Key_X, "SpinEditIdle");
    row("connect", "ButtonConnect", Qt::Key_C, "Edit");
    row("connect", "Edit", Qt::Key_Z, "Edit");
  }
  void AltLettersMoveTheFocus() {
    QFETCH(QByteArray, dialog);
    QFETCH(QByteArray, from);
    QFETCH(int, key);
    QFETCH(QByteArray, to);
    TWindowsInFolder copy(FreePort());
    QDialog& shown =
        dialog == "settings" ? static_cast<QDialog&>(*copy.Settings) : copy.Windows->FormConnect();
    QStringList textsBefore;
    QString focused;
    ShowAndAnswer(shown, [&](QDialog& open) {
      const QList<QLineEdit*> fields = open.findChildren<QLineEdit*>();
      for (QLineEdit* field : fields) field->setText(QStringLiteral("127.0.0.1"));
      for (QLineEdit* field : fields) textsBefore += field->text();
      auto* start = open.findChild<QWidget*>(QString::fromLatin1(from));
      start->setFocus();
      QTest::keyClick(open.focusWidget(), Qt::Key(key), Qt::AltModifier);
      focused = open.focusWidget() ? open.focusWidget()->objectName() : QString();
      for (qsizetype field = 0; field < fields.size(); ++field) {
        QCOMPARE(fields[field]->text(), textsBefore[field]);
      }
      open.reject();
    });
    QCOMPARE(focused.toLatin1(), to);
  }

  // Printable keys typed while a button of the Connect-to dialog has the focus go to the
  // host box, with the focus; the space still presses the button.
  void TypedTextInConnectToGoesToTheHost() {
    TWindowsInFolder copy(FreePort());
    TFormConnect& connect = copy.Windows->FormConnect();
    QString typed;
    QString focused;
    QLineEdit* host = ControlOf<QLineEdit>(connect, "Edit");
    QPushButton* connectButton = ControlOf<QPushButton>(connect, "ButtonConnect");
    QPushButton* cancel = ControlOf<QPushButton>(connect, "ButtonCancel");
    ShowAndAnswer(connect, [&](TFormConnect& open) {
      host->clear();
      connectButton->setFocus();
      QTest::keyClicks(connectButton, QStringLiteral("host.lan"));
      typed = host->text();
      focused = open.focusWidget()->objectName();
      open.reject();
    });
    QCOMPARE(typed, QStringLiteral("host.lan"));
    QCOMPARE(focused, QStringLiteral("Edit"));
    QSignalSpy pressed(cancel, &QPushButton::clicked);
    ShowAndAnswer(connect, [&](TFormConnect& open) {
      cancel->setFocus();
      QTest::keyClick(cancel, Qt::Key_Space);
      if (open.isVisible()) open.reject();
    });
    QCOMPARE(pressed.size(), 1);
  }

  // The Menu key and Shift+F10 on the settings' sound button play the sound, as its right
  // click does: the disk audio driver's file holds it.
  void ContextKeysPlayTheSound_data() {
    QTest::addColumn<int>("keys");
    QTest::newRow("Menu") << QKeyCombination(Qt::Key_Menu).toCombined();
    QTest::newRow("Shift+F10") << (Qt::SHIFT | Qt::Key_F10).toCombined();
  }
  void ContextKeysPlayTheSound() {
    QFETCH(int, keys);
    TWindowsInFolder copy(FreePort());
    const QString device = copy.Dir.filePath("device.raw");
    TEnvironmentValue driverFile("SDL_DISKAUDIOFILE", QFile::encodeName(device));
    const QByteArray tone = Tone(0.5);
    copy.Core().UserStrings().NotifySound = WriteSoundFile(copy.Dir, "ding.wav", WavFile(tone));
    ShowAndAnswer(*copy.Settings, [&](TFormSettings& open) {
      QToolButton* sound = ControlOf<QToolButton>(open, "ToolButton1");
      sound->setFocus();
      const QKeyCombination pressed = QKeyCombination::fromCombined(keys);
      QTest::keyClick(sound, pressed.key(), pressed.keyboardModifiers());
      open.reject();
    });
    QTRY_VERIFY(ReadFile(device).contains(tone.first(ToneStart)));
    QVERIFY(Boxes->Boxes.isEmpty());
  }

  // Ctrl+F with no friend set opens the settings with the focus in the friend's host box,
  // wherever it was left; the settings' own key opens them where they were left.
  void FriendKeysWithoutAFriendAskForTheHost() {
    TWindowsInFolder copy(FreePort());
    TChatForm& form = *copy.Form;
    QStringList focused;
    TDialogAnswer answer([&](QDialog& shown) {
      focused += shown.focusWidget() ? shown.focusWidget()->objectName() : QString();
      ControlOf<TSpinEdit>(shown, "SpinEditIdle")->setFocus();
      shown.reject();
    });
    QVERIFY(copy.Activate(Edit1Of(form)));
    copy.Press(Qt::CTRL | Qt::Key_Comma);
    copy.Press(Qt::CTRL | Qt::Key_F);
    copy.Press(Qt::CTRL | Qt::Key_Comma);
    QCOMPARE(focused.size(), 3);
    QCOMPARE(focused[1], QStringLiteral("EditIP"));
    QCOMPARE(focused[2], QStringLiteral("SpinEditIdle"));
  }

  // After the tick has written the state buttons' hints, every hint of a button with keys
  // ends with them; the others keep their hints.
  void HintsNameTheKeys_data() {
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QString>("hint");
    QTest::newRow("connect") << QByteArray("ToolButton1") << QStringLiteral("Connect (Ctrl+N)");
    QTest::newRow("listen") << QByteArray("ToolButton8")
                            << QStringLiteral(
                                   "Listening. Click to enter 'Do not disturb' mode (Ctrl+L)");
    QTest::newRow("friend") << QByteArray("ToolButton3")
                            << QStringLiteral("Connect Friend (Ctrl+F)");
    QTest::newRow("sound") << QByteArray("ToolButton5")
                           << QStringLiteral("Message arrival sound notification on/off (Ctrl+M)");
    QTest::newRow("settings") << QByteArray("ToolButtonSettings")
                              << QStringLiteral("Settings... (Ctrl+,)");
    QTest::newRow("exit") << QByteArray("ToolButton7") << QStringLiteral("Exit (Ctrl+Q)");
  }
  void HintsNameTheKeys() {
    QFETCH(QByteArray, button);
    QFETCH(QString, hint);
    TWindowsInFolder copy(FreePort());
    copy.Parts().Tick.TimerTimer();
    const auto* shown = copy.Form->findChild<QToolButton*>(QString::fromLatin1(button));
    QVERIFY(shown);
    QCOMPARE(shown->toolTip(), hint);
  }

  // The listen button's hint follows the mode, the keys after it in either.
  void ListenHintInDoNotDisturbMode() {
    TWindowsInFolder copy(FreePort());
    TChatForm& form = *copy.Form;
    QTest::mouseClick(ButtonOf(form, "ToolButton8"), Qt::LeftButton);
    copy.Parts().Tick.TimerTimer();
    QCOMPARE(ButtonOf(form, "ToolButton8")->toolTip(),
             QStringLiteral("'Do not disturb' mode. You won't get any messages. Click to enter "
                            "'Listening' mode (Ctrl+L)"));
  }

 private:
  std::unique_ptr<TBoxRecorder> Boxes;
};

QTEST_MAIN(TShortcutsTest)
#include "tst_Shortcuts.moc"
