#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

// Runs an action at most once a frame: a request folds into the run that is already due, and a
// run comes no sooner than a frame after the last one. A burst of arrivals thus costs the
// desktop one showing a frame, whatever the rate of the reads; a lone request runs at the event
// loop's next turn.
class TOncePerFrame : public QObject {
 public:
  // What comes within this time of the last run waits for its end.
  static constexpr int FrameMilliseconds = 20;

  explicit TOncePerFrame(std::function<void()> action, QObject* parent = nullptr);

  void Request();

 private:
  std::function<void()> Action;
  QTimer Due;
  QElapsedTimer SinceRun;
};
