#include "InputCaret.h"

#include <QtWidgets/private/qwidgetlinecontrol_p.h>

#include <QEvent>
#include <QLineEdit>

namespace {

QWidgetLineControl* LineControlOf(QObject& object) {
  return object.inherits("QWidgetLineControl") ? static_cast<QWidgetLineControl*>(&object)
                                               : nullptr;
}

QWidgetLineControl* LineControlOf(QLineEdit& line) {
  for (QObject* child : line.children()) {
    if (QWidgetLineControl* control = LineControlOf(*child)) return control;
  }
  return nullptr;
}

}  // namespace

TInputCaret::TInputCaret(qint64 blinkMilliseconds, QObject* parent)
    : QObject(parent), BlinkMilliseconds(blinkMilliseconds) {
  SinceUserActed.start();
}

void TInputCaret::Watch(QLineEdit& line) {
  line.installEventFilter(this);
  if (QWidgetLineControl* control = LineControlOf(line)) control->installEventFilter(this);
  SinceUserActed.start();
}

bool TInputCaret::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::InputMethod:
    case QEvent::FocusIn:
      if (auto* line = qobject_cast<QLineEdit*>(watched)) Restart(*line);
      break;
    case QEvent::Timer:
      return HoldsBlink(*watched);
    default:
      break;
  }
  return false;
}

// Qt's line edit starts the blink itself when the focus comes; a key or a click after the
// caret stopped starts it again here.
void TInputCaret::Restart(QLineEdit& line) {
  SinceUserActed.start();
  if (!line.hasFocus() || line.text().size() > LongCharacters) return;
  if (QWidgetLineControl* control = LineControlOf(line)) control->setBlinkingCursorEnabled(true);
}

// A long line's blink turns are dropped, as they always were; a blink that has run its time
// ends with the caret shown and its timer stopped, so that an idle window is not woken for it.
bool TInputCaret::HoldsBlink(QObject& control) {
  QWidgetLineControl* lineControl = LineControlOf(control);
  auto* line = qobject_cast<QLineEdit*>(control.parent());
  if (!lineControl || !line) return false;
  if (line->text().size() > LongCharacters) return true;
  if (SinceUserActed.elapsed() < BlinkMilliseconds) return false;
  lineControl->setBlinkingCursorEnabled(false);
  return true;
}
