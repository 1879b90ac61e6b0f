#pragma once

// Message boxes recorded instead of shown.

#include <QList>
#include <QStringList>
#include <functional>

#include "ModalSeam.h"

// Records every message box shown while it lives.
struct TBoxRecorder {
  TBoxRecorder() {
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
