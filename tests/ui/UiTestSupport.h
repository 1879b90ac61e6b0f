#pragma once

// Shared by the window tests: boxes recorded instead of shown, dialogs answered in place of
// the user, real files and free loopback ports.

#include <QByteArray>
#include <QDialog>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QtTest>
#include <functional>

#include "ModalSeam.h"
#include "TestFiles.h"

// Records every message box instead of showing it.
struct TBoxRecorder {
  TBoxRecorder() {
    TModalSeam::SetBoxAnswerer([this](const TBoxRequest& request) { Boxes.append(request); });
  }
  ~TBoxRecorder() { TModalSeam::SetBoxAnswerer({}); }
  TBoxRecorder(const TBoxRecorder&) = delete;
  TBoxRecorder& operator=(const TBoxRecorder&) = delete;

  QStringList Texts() const {
    QStringList texts;
    for (const TBoxRequest& box : Boxes) texts.append(box.Text);
    return texts;
  }

  QList<TBoxRequest> Boxes;
};

// Plays the user's part in every dialog shown while it lives.
class TDialogAnswer {
 public:
  explicit TDialogAnswer(std::function<void(QDialog&)> answer) {
    TModalSeam::SetDialogAnswerer(std::move(answer));
  }
  ~TDialogAnswer() { TModalSeam::SetDialogAnswerer({}); }
  TDialogAnswer(const TDialogAnswer&) = delete;
  TDialogAnswer& operator=(const TDialogAnswer&) = delete;
};

// A port that nothing listens on right now, on every local address.
inline quint16 FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::AnyIPv4, 0);
  return probe.serverPort();
}
