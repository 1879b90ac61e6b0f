/*
 * Runs modal dialogs, which may nest, and keeps a stack of the open ones from which a message box
 * gets its owner. ExecDialog pushes the dialog, runs it and pops it; a box shown meanwhile asks
 * BoxOwner, which falls back to the main window. Setting the main window also gives the seam the
 * real box, and clearing it hands over an empty answerer.
 */
#include "ModalDialogs.h"

#include <QDialog>
#include <QGuiApplication>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

#include "ModalSeam.h"
#include "TitleBar.h"

namespace {

TModalDialogs::TDialogAnswerer& DialogAnswerer() {
  static TModalDialogs::TDialogAnswerer answerer;
  return answerer;
}

QPointer<QWidget>& MainWindow() {
  static QPointer<QWidget> window;
  return window;
}

// The dialogs open now, one inside the other, the newest last.
QList<QPointer<QDialog>>& OpenDialogs() {
  static QList<QPointer<QDialog>> dialogs;
  return dialogs;
}

int RunDialog(QDialog& dialog) {
  if (!DialogAnswerer()) return dialog.exec();
  // A dialog run before may still hold its old result; after this, one the answerer leaves
  // undecided returns 0.
  dialog.setResult(0);
  dialog.show();
  DialogAnswerer()(dialog);
  if (dialog.isVisible()) dialog.hide();
  return dialog.result();
}

void CentreOnScreen(QWidget& box) {
  box.adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = box.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    box.move(frame.topLeft());
  }
}

void ShowMessageBox(const TBoxRequest& request) {
  QMessageBox box(request.Icon == TBoxIcon::Error ? QMessageBox::Critical : QMessageBox::Warning,
                  request.Caption, request.Text, QMessageBox::Ok, TModalDialogs::BoxOwner());
  // Texts in boxes may come from peers or files: never let Qt read them as HTML.
  box.setTextFormat(Qt::PlainText);
  // Before the centring, since a title bar makes the box larger.
  TTitleBar::AddTo(box);
  CentreOnScreen(box);
  box.exec();
}

}  // namespace

int TModalDialogs::ExecDialog(QDialog& dialog) {
  OpenDialogs().append(&dialog);
  // Its destructor pops the entry once RunDialog is done, even when an exception ends it.
  struct TClosed {
    ~TClosed() { OpenDialogs().removeLast(); }
  } closed;
  return RunDialog(dialog);
}

void TModalDialogs::SetMainWindow(QWidget* window) {
  MainWindow() = window;
  TModalSeam::SetRealBox(window ? ShowMessageBox : TModalSeam::TBoxAnswerer());
}

QWidget* TModalDialogs::BoxOwner() {
  // Entries whose dialog was destroyed read as null and are passed over.
  for (qsizetype i = OpenDialogs().size() - 1; i >= 0; --i) {
    if (QDialog* dialog = OpenDialogs()[i]) return dialog;
  }
  return MainWindow();
}

void TModalDialogs::SetDialogAnswerer(TDialogAnswerer answerer) {
  DialogAnswerer() = std::move(answerer);
}
