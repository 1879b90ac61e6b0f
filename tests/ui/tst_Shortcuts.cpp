// The main window's keys on the offscreen platform: each clicks its toolbar button from
// either focusable control, so the click's own handler runs, and the hints name the keys.
// The listen and exit keys are tried with the clicks they stand for, in tst_ChatForm.

#include <QApplication>
#include <QTcpSocket>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "ChatFormCopy.h"
#include "UiTestSupport.h"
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
        {Qt::CTRL | Qt::Key_N, "ToolButton1"},
        {Qt::CTRL | Qt::Key_L, "ToolButton8"},
        {Qt::CTRL | Qt::Key_F, "ToolButton3"},
        {Qt::CTRL | Qt::Key_Q, "ToolButton7"},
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
    TCopy copy(FreePort());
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

  // Ctrl+N asks for the computer and connects; pressed again while connected, it ends the
  // connection.
  void ConnectKeysConnectAndDisconnect() {
    TCopy copy(FreePort());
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
    QTRY_VERIFY(form.CoreForTests().Connected());

    QVERIFY(copy.Activate(Edit1Of(form)));
    copy.Press(Qt::CTRL | Qt::Key_N);
    QVERIFY(!form.CoreForTests().Connected());
    QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(Boxes->Boxes.isEmpty());
  }

  // Ctrl+F connects to the friend's host at once.
  void FriendKeysConnectToTheFriend() {
    TCopy copy(FreePort());
    TChatForm& form = *copy.Form;
    TRawServer farSide;
    QVERIFY(farSide.Listening());
    copy.ConnectOutToPort(farSide.Port());
    form.SetFavIP("127.0.0.1");
    QVERIFY(copy.Activate(Edit1Of(form)));
    copy.Press(Qt::CTRL | Qt::Key_F);
    QVERIFY(farSide.NextPeer());
    QTRY_VERIFY(form.CoreForTests().Connected());
    QVERIFY(Boxes->Boxes.isEmpty());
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
                           << QStringLiteral("Message arrival sound notification on/off");
    QTest::newRow("settings") << QByteArray("ToolButtonSettings") << QStringLiteral("Settings...");
    QTest::newRow("exit") << QByteArray("ToolButton7") << QStringLiteral("Exit (Ctrl+Q)");
  }
  void HintsNameTheKeys() {
    QFETCH(QByteArray, button);
    QFETCH(QString, hint);
    TCopy copy(FreePort());
    copy.Form->CoreForTests().TimerTimer();
    const auto* shown = copy.Form->findChild<QToolButton*>(QString::fromLatin1(button));
    QVERIFY(shown);
    QCOMPARE(shown->toolTip(), hint);
  }

  // The listen button's hint follows the mode, the keys after it in either.
  void ListenHintInDoNotDisturbMode() {
    TCopy copy(FreePort());
    TChatForm& form = *copy.Form;
    QTest::mouseClick(ButtonOf(form, "ToolButton8"), Qt::LeftButton);
    form.CoreForTests().TimerTimer();
    QCOMPARE(ButtonOf(form, "ToolButton8")->toolTip(),
             QStringLiteral("'Do not disturb' mode. You won't get any messages. Click to enter "
                            "'Listening' mode (Ctrl+L)"));
  }

 private:
  std::unique_ptr<TBoxRecorder> Boxes;
};

QTEST_MAIN(TShortcutsTest)
#include "tst_Shortcuts.moc"
