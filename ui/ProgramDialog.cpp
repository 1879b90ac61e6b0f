#include "ProgramDialog.h"

#include <QKeyEvent>
#include <QMargins>
#include <QScreen>
#include <algorithm>
#include <utility>

namespace {

QMargins FrameMargins(const QWidget& window) {
  const QRect frame = window.frameGeometry();
  const QRect inner = window.geometry();
  return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
          frame.bottom() - inner.bottom()};
}

// A window that has not shown yet has no frame known: the main window's, drawn by the same
// desktop, stands for it.
QMargins ExpectedFrame(const QWidget& window, const QWidget* owner) {
  if (window.windowFlags().testFlag(Qt::FramelessWindowHint)) return {};
  const QMargins known = FrameMargins(window);
  return known.isNull() && owner ? FrameMargins(*owner) : known;
}

}  // namespace

QPoint CentredWithin(const QSize& frame, const QPoint& centre, const QRect& area) {
  QRect placed(QPoint(), frame);
  placed.moveCenter(centre);
  const int left = std::min(placed.left(), area.left() + area.width() - frame.width());
  const int top = std::min(placed.top(), area.top() + area.height() - frame.height());
  return {std::max(left, area.left()), std::max(top, area.top())};
}

TProgramDialog::TProgramDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

bool TProgramDialog::event(QEvent* event) {
  if (event->type() == QEvent::Show && !std::exchange(LookSetUp, true)) SetUpLook();
  return QDialog::event(event);
}

void TProgramDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

void TProgramDialog::showEvent(QShowEvent* event) {
  if (!testAttribute(Qt::WA_Moved)) CentreOverMainWindow();
  QDialog::showEvent(event);
}

void TProgramDialog::hideEvent(QHideEvent* event) {
  // Placed the first time only: the next opening finds it where it was.
  setAttribute(Qt::WA_Moved);
  QDialog::hideEvent(event);
}

// Qt's own placing guesses a frame that a frameless dialog does not have, and keeps a dialog
// inside its screen by other rules than the main window's.
void TProgramDialog::CentreOverMainWindow() {
  const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
  const QScreen* shownOn = owner ? owner->screen() : screen();
  if (!shownOn) return;
  const QRect area = shownOn->availableGeometry();
  const QMargins expected = ExpectedFrame(*this, owner);
  const QPoint frame = CentredWithin(geometry().marginsAdded(expected).size(),
                                     owner ? owner->frameGeometry().center() : area.center(), area);
  // Until the frame is known, a window's position is its inside's: the frame comes around it.
  const QMargins known = FrameMargins(*this);
  move(frame + QPoint(expected.left() - known.left(), expected.top() - known.top()));
}
