/*
 * Wraps Qt's event delivery to tell when widgets have painted, and prints steady-clock times.
 */
#include "FrameWatch.h"

#include <QWidget>
#include <chrono>
#include <cstdio>

bool TFrameWatchApplication::notify(QObject* receiver, QEvent* event) {
  // Objects other than widgets can get paint events too, so the type is tested before the cast.
  const bool watched = event->type() == QEvent::Paint && receiver->isWidgetType() && FrameBegins &&
                       FrameBegins(static_cast<QWidget*>(receiver));
  const bool handled = QApplication::notify(receiver, event);
  if (watched && FrameDrawn) FrameDrawn(static_cast<QWidget*>(receiver));
  return handled;
}

qint64 NowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Report(const char* what) {
  std::printf("%s %lld\n", what, static_cast<long long>(NowNanoseconds()));
  // Output to a pipe is block-buffered; without the flush a waiting reader would see nothing yet.
  std::fflush(stdout);
}
