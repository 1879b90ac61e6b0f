#pragma once

// Message boxes recorded instead of shown.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QStringList>
#include <functional>

#include "ErrorBox.h"
#include "ModalSeam.h"

// Waits at most five seconds for the condition, running events as a box's own loop does:
// unlike QTest::qWaitFor, it deletes no object whose deletion was asked for outside it, so
// a handler up the stack keeps its objects.
template <typename TCondition>
bool WaitInBox(TCondition condition) {
  const QDeadlineTimer deadline(5000);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

// Records every message box shown while it lives, as a person who has closed none yet.
struct TBoxRecorder {
  TBoxRecorder() {
    ForgetClosedErrorBoxes();
    TModalSeam::SetBoxAnswerer([this](const TBoxRequest& request) {
      Boxes.append(request);
      if (WhileShown) WhileShown();
    });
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
  // Runs while a box is up, as other events do while a real box waits for the user.
  std::function<void()> WhileShown;
};
