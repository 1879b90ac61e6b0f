/*
 * Folds requests into one pending single-shot timer, delayed by what is left of the frame since
 * the last run began.
 */
#include "OncePerFrame.h"

#include <algorithm>

#include "Handlers.h"

TOncePerFrame::TOncePerFrame(std::function<void()> action, QObject* parent)
    : QObject(parent), Action(std::move(action)) {
  Due.setSingleShot(true);
  RunOnSignal(&Due, &QTimer::timeout, this, [this] {
    SinceRun.start();
    Action();
  });
}

void TOncePerFrame::Request() {
  if (Due.isActive()) return;
  // Before any run a full frame counts as elapsed, so the delay is 0; 5 ms after a run it is 15.
  const qint64 since = SinceRun.isValid() ? SinceRun.elapsed() : FrameMilliseconds;
  Due.start(int(std::max<qint64>(0, FrameMilliseconds - since)));
}
