#pragma once

#include <QApplication>
#include <functional>

// An application that tells when a widget has drawn a frame: its paint event is done.
// FrameBegins decides, as the paint begins, whether FrameDrawn is told when it ends.
class TFrameWatchApplication : public QApplication {
 public:
  TFrameWatchApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  std::function<bool(QWidget*)> FrameBegins;
  std::function<void(QWidget*)> FrameDrawn;

  bool notify(QObject* receiver, QEvent* event) override;
};

// The steady clock in nanoseconds: the same clock in every process of the machine.
qint64 NowNanoseconds();

// Tells on the standard output that something happened, with the steady clock's nanoseconds:
// "<what> <nanoseconds>".
void Report(const char* what);
