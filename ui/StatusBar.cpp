/*
 * Turns left-button presses and releases into one click signal, finds panels by layout position
 * and pins the grip on every resize.
 */
#include "StatusBar.h"

#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QSizeGrip>

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent), Grip(new QSizeGrip(this)) {}

QLabel* TStatusBar::Panel(int index) const {
  if (!layout() || index < 0 || index >= layout()->count()) return nullptr;
  return qobject_cast<QLabel*>(layout()->itemAt(index)->widget());
}

void TStatusBar::mousePressEvent(QMouseEvent* event) {
  // Another button pressed while the left is held clears this, so that click is dropped.
  Pressed = event->button() == Qt::LeftButton;
}

void TStatusBar::mouseReleaseEvent(QMouseEvent* event) {
  // A click is a press and a release on the bar, as with a button.
  const bool click =
      Pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  Pressed = false;
  if (click) emit Clicked();
}

void TStatusBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QSize grip = Grip->sizeHint();
  Grip->setGeometry(width() - grip.width(), height() - grip.height(), grip.width(), grip.height());
  // Sibling labels created after the grip would otherwise be stacked above it.
  Grip->raise();
}
