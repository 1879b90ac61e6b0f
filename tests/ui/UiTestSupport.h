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
#include "TestBoxes.h"
#include "TestFiles.h"
#include "TestPeers.h"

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
