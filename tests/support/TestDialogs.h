#pragma once

// Dialogs answered in place of the user and the controls of windows found by their names, for
// the tests that link the widget libraries; with the helpers every window test uses beside
// them (boxes, files, peers).

#include <QByteArray>
#include <QDialog>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QWidget>
#include <QtTest>
#include <functional>
#include <type_traits>

#include "ModalDialogs.h"
#include "TestBoxes.h"
#include "TestFiles.h"
#include "TestPeers.h"

// A control of a window, found by its designed object name; a name that the window does not
// hold ends the test run, since every use of the control would fail with it.
template <class TControl>
TControl* ControlOf(const QWidget& window, const char* name) {
  auto* control = window.findChild<TControl*>(QString::fromLatin1(name));
  if (!control) qFatal("no control %s of type %s", name, TControl::staticMetaObject.className());
  return control;
}

// Plays the user's part in every dialog shown while it lives.
class TDialogAnswer {
 public:
  explicit TDialogAnswer(std::function<void(QDialog&)> answer) {
    TModalDialogs::SetDialogAnswerer(std::move(answer));
  }
  ~TDialogAnswer() { TModalDialogs::SetDialogAnswerer({}); }
  TDialogAnswer(const TDialogAnswer&) = delete;
  TDialogAnswer& operator=(const TDialogAnswer&) = delete;
};

// Shows the dialog through the modal seam, as its caller does, and plays the user's part
// while it is up; the test fails when the dialog shown is another one.
template <class TDialog>
void ShowAndAnswer(TDialog& dialog,
                   const std::type_identity_t<std::function<void(TDialog&)>>& user) {
  bool shown = false;
  TDialogAnswer answer([&](QDialog& asked) {
    shown = &asked == &dialog && asked.isVisible();
    user(dialog);
  });
  TModalDialogs::ExecDialog(dialog);
  if (!shown) QTest::qFail("the dialog shown was not this one", __FILE__, __LINE__);
}
