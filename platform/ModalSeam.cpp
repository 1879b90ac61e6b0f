#include "ModalSeam.h"

#include <QDialog>
#include <QGuiApplication>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

namespace {

TModalSeam::TBoxAnswerer& BoxAnswerer() {
  static TModalSeam::TBoxAnswerer answerer;
  return answerer;
}

TModalSeam::TDialogAnswerer& DialogAnswerer() {
  static TModalSeam::TDialogAnswerer answerer;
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

}  // namespace

void TModalSeam::ShowBox(const TBoxRequest& request) {
  if (BoxAnswerer()) {
    BoxAnswerer()(request);
    return;
  }
  QMessageBox box(request.Icon == TBoxIcon::Error ? QMessageBox::Critical : QMessageBox::Warning,
                  request.Caption, request.Text, QMessageBox::Ok, BoxOwner());
  // Texts in boxes may come from peers or files: never let Qt read them as HTML.
  box.setTextFormat(Qt::PlainText);
  CentreOnScreen(box);
  box.exec();
}

int TModalSeam::ExecDialog(QDialog& dialog) {
  OpenDialogs().append(&dialog);
  struct TClosed {
    ~TClosed() { OpenDialogs().removeLast(); }
  } closed;
  return RunDialog(dialog);
}

void TModalSeam::SetMainWindow(QWidget* window) {
  MainWindow() = window;
}

QWidget* TModalSeam::BoxOwner() {
  for (qsizetype i = OpenDialogs().size() - 1; i >= 0; --i) {
    if (QDialog* dialog = OpenDialogs()[i]) return dialog;
  }
  return MainWindow();
}

void TModalSeam::SetBoxAnswerer(TBoxAnswerer answerer) {
  BoxAnswerer() = std::move(answerer);
}

void TModalSeam::SetDialogAnswerer(TDialogAnswerer answerer) {
  DialogAnswerer() = std::move(answerer);
}
