#pragma once

// The program's four windows over a folder of their own, as the program starts them there.

#include <QApplication>
#include <QByteArray>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <memory>
#include <optional>

#include "ConversationView.h"
#include "StatusBar.h"
#include "TestDialogs.h"
#include "TestFiles.h"
#include "Windows.h"

inline TConversationView* Memo2Of(const QWidget& window) {
  return ControlOf<TConversationView>(window, "Memo2");
}

inline QLineEdit* Edit1Of(const QWidget& window) {
  return ControlOf<QLineEdit>(window, "Edit1");
}

inline TStatusBar* StatusBarOf(const QWidget& window) {
  return ControlOf<TStatusBar>(window, "StatusBar");
}

// A status panel's text, as the user reads it.
inline QString PanelTextOf(const QWidget& window, TStatusPanel panel) {
  return StatusBarOf(window)->Panel(static_cast<int>(panel))->text();
}

inline QToolButton* ButtonOf(const QWidget& window, const char* name) {
  return ControlOf<QToolButton>(window, name);
}

// Answers the Connect-to dialog by typing the host and pressing Enter.
inline void AnswerConnectTo(QDialog& shown, const QString& host) {
  QLineEdit* edit = ControlOf<QLineEdit>(shown, "Edit");
  QTest::keyClicks(edit, host);
  QTest::keyClick(edit, Qt::Key_Return);
}

// The program's windows, built as the program builds them, in a folder of its own with the
// settings file beside it.
struct TWindowsInFolder {
  // No port: no settings file at all. More lines of the section may follow the port.
  explicit TWindowsInFolder(std::optional<quint16> port, const QByteArray& moreSettings = {}) {
    if (port)
      WriteFile(SettingsPath(),
                "[Parlvox]\r\nPort=" + QByteArray::number(*port) + "\r\n" + moreSettings);
    Windows = std::make_unique<TWindows>(Dir.filePath("parlvox"));
    Form = &Windows->ChatForm();
    Settings = &Windows->FormSettings();
    Form->show();
  }

  // The main window's core: its operations, and its parts for what a test watches or drives
  // directly (the connection state, a tick run at once, the window as the core reads it).
  TMessagingCore& Core() const { return Windows->CoreForTests(); }
  TMessagingCore::TParts Parts() const { return Core().PartsForTests(); }

  // The settings file, beside the program.
  QString SettingsPath() const { return Dir.filePath("parlvox.ini"); }

  // The outgoing socket connects to a port of its own, where a raw server listens, while the
  // listener keeps the port it has: no operation of the program gives the two different ports.
  void ConnectOutToPort(quint16 port) const { Parts().Control.ClientSocket.SetPort(port); }

  // The window active and the focus on the control, as when the user works in it.
  bool Activate(QWidget* focus) {
    Form->activateWindow();
    if (!QTest::qWaitForWindowActive(Form)) return false;
    focus->setFocus();
    return QTest::qWaitFor([focus] { return QApplication::focusWidget() == focus; });
  }

  // The keys as the user presses them, at the control that has the focus.
  static void Press(QKeyCombination keys) {
    QTest::keyClick(QApplication::focusWidget(), keys.key(), keys.keyboardModifiers());
  }

  void Type(const QString& line) {
    QTest::keyClicks(Edit1Of(*Form), line);
    QTest::keyClick(Edit1Of(*Form), Qt::Key_Return);
  }

  QTemporaryDir Dir;
  std::unique_ptr<TWindows> Windows;
  TChatForm* Form = nullptr;
  TFormSettings* Settings = nullptr;
};
