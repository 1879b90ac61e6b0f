/*
 * An application-wide event filter shows widgets' own tooltips with the set time; the first call
 * installs it, later calls only change the time.
 */
#include "ToolTipTiming.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

namespace {

class TToolTipTiming : public QObject {
 public:
  TToolTipTiming(int milliseconds, QObject* parent) : QObject(parent), Pause(milliseconds) {}

  void SetPause(int milliseconds) { Pause = milliseconds; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Left unhandled, the event can climb to the parent, whose tooltip then passes through here.
    if (widget->toolTip().isEmpty()) return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    QToolTip::showText(help->globalPos(), widget->toolTip(), widget, QRect(), Pause);
    return true;
  }

 private:
  int Pause;
};

}  // namespace

void SetToolTipHidePause(int milliseconds) {
  static TToolTipTiming* timing = nullptr;
  if (timing) {
    timing->SetPause(milliseconds);
    return;
  }
  // The application object must already exist: it owns the filter.
  timing = new TToolTipTiming(milliseconds, qApp);
  qApp->installEventFilter(timing);
}
