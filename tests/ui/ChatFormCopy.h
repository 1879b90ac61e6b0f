#pragma once

// A main window over its own folder, as the program starts it there.

#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>

#include "ConnectTo.h"
#include "Favourites.h"
#include "Settings.h"
#include "TestFiles.h"
#include "main.h"

// Answers the Connect-to dialog by typing the host and pressing Enter.
inline void AnswerConnectTo(QDialog& shown, const QString& host) {
  auto& dialog = static_cast<TFormConnect&>(shown);
  QTest::keyClicks(dialog.Edit, host);
  QTest::keyClick(dialog.Edit, Qt::Key_Return);
}

// A copy of the program in a folder of its own, with the settings file beside it.
struct TCopy {
  // No port: no settings file at all. More lines of the section may follow the port.
  explicit TCopy(std::optional<quint16> port, const QByteArray& moreSettings = {}) {
    if (port)
      WriteFile(Dir.filePath("parlvox.ini"),
                "[Parlvox]\r\nPort=" + QByteArray::number(*port) + "\r\n" + moreSettings);
    // The windows in the order of start-up.
    Form = std::make_unique<TChatForm>(Dir.filePath("parlvox"));
    Settings = std::make_unique<TFormSettings>(*Form, Form->SettingsPath(), Form.get());
    Form->FormSettings = Settings.get();
    Form->show();
  }

  // Gives the copy its Connect-to dialog, as start-up does.
  void AddConnectDialog() {
    Dialog =
        std::make_unique<TFormConnect>(FavouritesFilePath(Dir.filePath("parlvox")), Form.get());
    Form->FormConnect = Dialog.get();
  }

  // The window active and the focus on the control, as when the user works in it.
  bool Activate(QWidget* focus) {
    Form->activateWindow();
    if (!QTest::qWaitForWindowActive(Form.get())) return false;
    focus->setFocus();
    return QTest::qWaitFor([focus] { return QApplication::focusWidget() == focus; });
  }

  // The keys as the user presses them, at the control that has the focus.
  static void Press(QKeyCombination keys) {
    QTest::keyClick(QApplication::focusWidget(), keys.key(), keys.keyboardModifiers());
  }

  void Type(const QString& line) {
    QTest::keyClicks(Form->Edit1, line);
    QTest::keyClick(Form->Edit1, Qt::Key_Return);
  }

  QTemporaryDir Dir;
  std::unique_ptr<TChatForm> Form;
  std::unique_ptr<TFormSettings> Settings;
  std::unique_ptr<TFormConnect> Dialog;
};
