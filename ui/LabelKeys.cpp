/*
 * Turns Alt with a letter or digit into a jump within one window. An event filter on the window
 * and its child widgets sees key presses before they do, AltLetter reduces each to a lower-case
 * character or nothing, and Go looks for a target, label buddies first and buttons after. The
 * filter is a child of the window and is deleted with it.
 */
#include "LabelKeys.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QWidget>
#include <optional>

namespace {

// The letter or digit of an Alt key, Shift allowed; none for anything else.
std::optional<QChar> AltLetter(const QKeyEvent& event) {
  // The keypad flag is dropped so that Alt with a keypad digit counts too.
  const Qt::KeyboardModifiers held = event.modifiers() & ~Qt::KeypadModifier;
  if ((held & ~Qt::ShiftModifier) != Qt::AltModifier) return std::nullopt;
  const int key = event.key();
  if ((key < Qt::Key_A || key > Qt::Key_Z) && (key < Qt::Key_0 || key > Qt::Key_9)) {
    return std::nullopt;
  }
  // Qt's codes for these keys equal their upper-case characters: Alt+Shift+N gives Key_N, 0x4E,
  // and so 'n'.
  return QChar(key).toLower();
}

bool BeginsWith(const QString& text, QChar letter) {
  return !text.isEmpty() && text.front().toLower() == letter;
}

bool Usable(const QWidget& control) {
  return control.isVisibleTo(control.window()) && control.isEnabled();
}

class TLabelKeys : public QObject {
 public:
  explicit TLabelKeys(QWidget& window) : QObject(&window), Window(window) {
    Window.installEventFilter(this);
    for (QWidget* control : Window.findChildren<QWidget*>()) control->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const std::optional<QChar> letter = AltLetter(*static_cast<QKeyEvent*>(event));
    if (!letter) return false;
    Go(*letter);
    return true;
  }

 private:
  void Go(QChar letter) {
    for (QLabel* label : Window.findChildren<QLabel*>()) {
      QWidget* box = label->buddy();
      // findChildren also reaches into child dialogs, whose widgets belong to another window.
      if (label->window() != &Window || !box || !Usable(*box)) continue;
      if (!BeginsWith(label->text(), letter)) continue;
      box->setFocus(Qt::ShortcutFocusReason);
      return;
    }
    for (QAbstractButton* button : Window.findChildren<QAbstractButton*>()) {
      if (button->window() != &Window || !Usable(*button)) continue;
      if (!BeginsWith(button->text(), letter)) continue;
      button->setFocus(Qt::ShortcutFocusReason);
      // The click comes last, since a slot may move the focus on or close the window.
      button->click();
      return;
    }
  }

  QWidget& Window;
};

}  // namespace

void AddLabelKeys(QWidget& window) {
  new TLabelKeys(window);
}
