// The main window's keys on the offscreen platform: each clicks its toolbar button from
// either focusable control, so the click's own handler runs, and the hints name the keys.

#include <QApplication>
#include <QTcpSocket>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "ChatFormCopy.h"
#include "UiTestSupport.h"
#include "main.h"

namespace {

// The window active and the focus on the named control, as when the user works in it.
bool Activate(TChatForm& form, const QByteArray& focusName) {
  auto* focus = form.findChild<QWidget*>(QString::fromLatin1(focusName));
  if (!focus) return false;
  form.activateWindow();
  if (!QTest::qWaitForWindowActive(&form)) return false;
  focus->setFocus();
  return QTest::qWaitFor([focus] { return QApplication::focusWidget() == focus; });
}

// The keys as the user presses them, at the control that has the focus.
void Press(QKeyCombination keys) {
  QTest::keyClick(QApplication::focusWidget(), keys.key(), keys.keyboardModifiers());
}

}  // namespace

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
    copy.AddConnectDialog();
    TDialogAnswer answer([](QDialog&) {});
    auto* pressed = copy.Form->findChild<QToolButton*>(QString::fromLatin1(button));
    QVERIFY(pressed);
    QVERIFY(Activate(*copy.Form, focus));
    QSignalSpy clicked(pressed, &QToolButton::clicked);
    Press(QKeyCombination::fromCombined(keys));
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(pressed->focusPolicy(), Qt::NoFocus);
    QVERIFY(Boxes->Boxes.isEmpty());
  }

  // Ctrl+L toggles the button first, as a click does: the listener closes with its
  // connection, and opens again at the next press.
  void ListenKeysToggleListening() {
    const quint16 port = FreePort();
    TCopy copy(port);
    TChatForm& form = *copy.Form;
    auto peer = ConnectRawPeer(port);
    QVERIFY(peer);
    QTRY_VERIFY(form.Core.Control.ServerSide);
    QVERIFY(Activate(form, "Edit1"));

    Press(Qt::CTRL | Qt::Key_L);
    QVERIFY(!form.ToolButton8->isChecked());
    QVERIFY(!form.Core.Control.ServerSocket.Active());
    QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(!form.Core.Control.Connected);

    Press(Qt::CTRL | Qt::Key_L);
    QVERIFY(form.ToolButton8->isChecked());
    QVERIFY(form.Core.Control.ServerSocket.Active());
    QVERIFY(ConnectRawPeer(port));
    QVERIFY(Boxes->Boxes.isEmpty());
  }

  // Ctrl+N asks for the computer and connects; pressed again while connected, it ends the
  // connection.
  void ConnectKeysConnectAndDisconnect() {
    TCopy copy(FreePort());
    TChatForm& form = *copy.Form;
    TRawServer farSide;
    QVERIFY(farSide.Listening());
    form.Core.Control.ClientSocket.SetPort(farSide.Port());
    copy.AddConnectDialog();
    QVERIFY(Activate(form, "Memo2"));
    {
      TDialogAnswer answer([](QDialog& shown) { AnswerConnectTo(shown, "127.0.0.1"); });
      Press(Qt::CTRL | Qt::Key_N);
    }
    auto peer = farSide.NextPeer();
    QVERIFY(peer);
    QTRY_VERIFY(form.Core.Control.Connected);

    QVERIFY(Activate(form, "Edit1"));
    Press(Qt::CTRL | Qt::Key_N);
    QVERIFY(!form.Core.Control.Connected);
    QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(Boxes->Boxes.isEmpty());
  }

  // Ctrl+F connects to the friend's host at once.
  void FriendKeysConnectToTheFriend() {
    TCopy copy(FreePort());
    TChatForm& form = *copy.Form;
    TRawServer farSide;
    QVERIFY(farSide.Listening());
    form.Core.Control.ClientSocket.SetPort(farSide.Port());
    form.Core.Control.FavIP = "127.0.0.1";
    QVERIFY(Activate(form, "Edit1"));
    Press(Qt::CTRL | Qt::Key_F);
    QVERIFY(farSide.NextPeer());
    QTRY_VERIFY(form.Core.Control.Connected);
    QVERIFY(Boxes->Boxes.isEmpty());
  }

  // Ctrl+Q ends the program as Exit does: the sockets close and the window goes.
  void ExitKeysCloseTheWindow() {
    const quint16 port = FreePort();
    TCopy copy(port);
    TChatForm& form = *copy.Form;
    auto peer = ConnectRawPeer(port);
    QVERIFY(peer);
    QTRY_VERIFY(form.Core.Control.Connected);
    QVERIFY(Activate(form, "Memo2"));
    Press(Qt::CTRL | Qt::Key_Q);
    QVERIFY(!form.isVisible());
    QVERIFY(!form.Core.Control.ServerSocket.Active());
    QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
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
    copy.Form->Core.Tick.TimerTimer();
    const auto* shown = copy.Form->findChild<QToolButton*>(QString::fromLatin1(button));
    QVERIFY(shown);
    QCOMPARE(shown->toolTip(), hint);
  }

  // The listen button's hint follows the mode, the keys after it in either.
  void ListenHintInDoNotDisturbMode() {
    TCopy copy(FreePort());
    TChatForm& form = *copy.Form;
    QTest::mouseClick(form.ToolButton8, Qt::LeftButton);
    form.Core.Tick.TimerTimer();
    QCOMPARE(form.ToolButton8->toolTip(),
             QStringLiteral("'Do not disturb' mode. You won't get any messages. Click to enter "
                            "'Listening' mode (Ctrl+L)"));
  }

 private:
  std::unique_ptr<TBoxRecorder> Boxes;
};

QTEST_MAIN(TShortcutsTest)
#include "tst_Shortcuts.moc"
