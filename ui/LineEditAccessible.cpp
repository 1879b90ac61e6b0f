/*
 * Gives line edits and spin boxes accessible interfaces that read and change the live widget.
 * LineEditAccessible picks the wrapper by class name and type; each wrapper holds a TLineText by
 * value and hands it out through interface_cast when the text interfaces are asked for. TLineText
 * keeps no copy of the text: it asks the line edit at each call, clamps the offsets it sets or
 * edits with, and withholds the characters while the echo mode hides them. The spin box adds a
 * value interface and step actions over the same text object.
 */
#include "LineEditAccessible.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPointer>
#include <QVariant>
#include <algorithm>

#include "AccessibleText.h"
#include "SpinEdit.h"

namespace {

// The text of one line edit, read and edited as the text interfaces ask.
class TLineText : public TAccessibleText, public QAccessibleEditableTextInterface {
 public:
  explicit TLineText(QLineEdit* line) : Line(line) {}

  using TAccessibleText::text;
  // An end of -1 stands for the end of the text: on "hello", text(2, -1) gives "llo". Hidden text,
  // a negative start and an empty or reversed range give an empty string.
  QString text(int startOffset, int endOffset) const override {
    if (Hidden()) return {};
    if (endOffset == -1) endOffset = characterCount();
    if (startOffset < 0 || endOffset <= startOffset) return {};
    return Between(startOffset, endOffset);
  }

  // Counts UTF-16 units, as the offsets do. The length is told even when the text is hidden.
  int characterCount() const override { return Line ? int(Line->text().size()) : 0; }

  // Both offsets stay -1 when there is no selection or the index is not 0.
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = -1;
    if (selectionIndex != 0 || !Line || !Line->hasSelectedText()) return;
    *startOffset = Line->selectionStart();
    *endOffset = Line->selectionEnd();
  }

  int selectionCount() const override { return Line && Line->hasSelectedText() ? 1 : 0; }

  // A line edit holds one selection: a second replaces the first.
  void addSelection(int startOffset, int endOffset) override { Select(startOffset, endOffset); }

  void removeSelection(int selectionIndex) override {
    if (selectionIndex == 0 && Line) Line->deselect();
  }

  void setSelection(int selectionIndex, int startOffset, int endOffset) override {
    if (selectionIndex == 0) Select(startOffset, endOffset);
  }

  int cursorPosition() const override { return Line ? Line->cursorPosition() : 0; }

  void setCursorPosition(int position) override {
    if (Line) Line->setCursorPosition(Clamped(position));
  }

  // Measured from the caret, whose place the line edit tells, so the scrolled text is counted.
  QRect characterRect(int offset) const override {
    if (!Line || Hidden() || offset < 0 || offset >= characterCount()) return {};
    const QRect caret = Line->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QFontMetrics metrics(Line->font());
    const QString shown = Line->text();
    // The caret's x, moved by the difference between two text widths. With 8 pixels a character,
    // the caret at offset 5 and x 50, offset 2 lies at 50 + 16 - 40 = 26.
    const int x = caret.x() + metrics.horizontalAdvance(shown.left(offset)) -
                  metrics.horizontalAdvance(shown.left(Line->cursorPosition()));
    const QSize size(metrics.horizontalAdvance(shown.mid(offset, 1)), caret.height());
    return {Line->mapToGlobal(QPoint(x, caret.y())), size};
  }

  int offsetAtPoint(const QPoint& point) const override {
    if (!Line) return -1;
    const QPoint local = Line->mapFromGlobal(point);
    if (!Line->rect().contains(local)) return -1;
    return Line->cursorPositionAt(local);
  }

  void scrollToSubstring(int startIndex, int endIndex) override {
    // The line edit scrolls to keep its cursor in view, so the start goes last: it is what must be
    // visible if both ends do not fit. The cursor stays there.
    setCursorPosition(endIndex);
    setCursorPosition(startIndex);
  }

  // One face and colour throughout: no attributes, over the whole text.
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
  }

  void deleteText(int startOffset, int endOffset) override {
    replaceText(startOffset, endOffset, {});
  }

  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }

  // Deleting and inserting come here too, as an empty replacement and an empty range. On "abcd",
  // replacing 1 to 3 with "XY" gives "aXYd". The whole text is set anew, so textChanged is emitted
  // but textEdited is not, and the cursor goes to the end.
  void replaceText(int startOffset, int endOffset, const QString& text) override {
    if (!Line || Line->isReadOnly()) return;
    const int start = Clamped(startOffset);
    // A reversed range becomes an empty one at its start, so the length passed on is never
    // negative.
    const int end = std::max(start, Clamped(endOffset));
    Line->setText(Line->text().replace(start, end - start, text));
  }

 protected:
  qint64 Length() const override { return characterCount(); }
  QString Between(qint64 from, qint64 to) const override {
    return Line ? Line->text().mid(from, to - from) : QString();
  }
  // Any echo mode but Normal hides the text, including the one that shows it during editing.
  bool Hidden() const override { return Line && Line->echoMode() != QLineEdit::Normal; }

 private:
  // The count itself is allowed, being the position after the last character. With the line edit
  // gone the count is 0, and so is the result.
  int Clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }

  void Select(int startOffset, int endOffset) {
    if (!Line) return;
    const int start = Clamped(startOffset);
    // An end before the start gives a negative length, which QLineEdit takes as a selection made
    // backwards: from 5 to 2 is a length of -3, with the cursor at 2.
    Line->setSelection(start, Clamped(endOffset) - start);
  }

  // Becomes null when the line edit is destroyed, as an accessibility client may still hold this
  // object; hence the checks before each use.
  QPointer<QLineEdit> Line;
};

class TLineEditAccessible : public QAccessibleWidget {
 public:
  explicit TLineEditAccessible(QLineEdit* line)
      : QAccessibleWidget(line, QAccessible::EditableText), Text(line) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast to the base asked for must come before the one to void*, because the two bases of
    // TLineText lie at different addresses. The pointer is to a member and lives no longer than
    // this object.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(&Text);
    if (type == QAccessible::EditableTextInterface) {
      return static_cast<QAccessibleEditableTextInterface*>(&Text);
    }
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (Line().isReadOnly()) {
      state.readOnly = true;
    } else {
      state.editable = true;
    }
    state.passwordEdit = Line().echoMode() != QLineEdit::Normal;
    state.selectableText = true;
    return state;
  }

  // The value is the text, but for a password's, which only its length shows.
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value && Line().echoMode() == QLineEdit::Normal) return Line().text();
    // In Password mode "abc" reads as "***". NoEcho matches neither test and goes on to the base
    // class, so not even the length is given here.
    if (kind == QAccessible::Value && Line().echoMode() != QLineEdit::NoEcho) {
      return QString(Line().text().size(), QLatin1Char('*'));
    }
    QString text = QAccessibleWidget::text(kind);
    // The placeholder stands in only where the widget has no description of its own.
    if (text.isEmpty() && kind == QAccessible::Description) return Line().placeholderText();
    return text;
  }

  void setText(QAccessible::Text kind, const QString& text) override {
    if (kind != QAccessible::Value) return QAccessibleWidget::setText(kind, text);
    // A read-only line ignores a new value, as replaceText does.
    if (!Line().isReadOnly()) Line().setText(text);
  }

 private:
  // The cast holds because the constructor takes nothing but a QLineEdit. The widget must still
  // exist: unlike TLineText, this does not check.
  QLineEdit& Line() const { return *static_cast<QLineEdit*>(widget()); }

  TLineText Text;
};

// The spin box reads as Qt's does: a value in its range, stepped by its actions, and the text
// of its line edit.
class TSpinEditAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  // The line edit is looked up once, here. If the spin box has none, Text holds null and answers
  // as an empty line.
  explicit TSpinEditAccessible(TSpinEdit* spin)
      : QAccessibleWidget(spin, QAccessible::SpinBox), Text(spin->findChild<QLineEdit*>()) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(&Text);
    if (type == QAccessible::EditableTextInterface) {
      return static_cast<QAccessibleEditableTextInterface*>(&Text);
    }
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return Spin().text();
    return QAccessibleWidget::text(kind);
  }

  QVariant currentValue() const override { return Spin().Value(); }
  // A value that does not convert to an integer arrives as 0.
  void setCurrentValue(const QVariant& value) override { Spin().SetValue(value.toInt()); }
  QVariant maximumValue() const override { return Spin().MaxValue(); }
  QVariant minimumValue() const override { return Spin().MinValue(); }
  QVariant minimumStepSize() const override { return 1; }

  QStringList actionNames() const override {
    return QAccessibleWidget::actionNames() << QAccessibleActionInterface::increaseAction()
                                            << QAccessibleActionInterface::decreaseAction();
  }

  // Handles the two names that actionNames adds; others, such as setting the focus, go to the base
  // class.
  void doAction(const QString& actionName) override {
    if (actionName == QAccessibleActionInterface::increaseAction()) return Spin().stepUp();
    if (actionName == QAccessibleActionInterface::decreaseAction()) return Spin().stepDown();
    QAccessibleWidget::doAction(actionName);
  }

 private:
  TSpinEdit& Spin() const { return *static_cast<TSpinEdit*>(widget()); }

  TLineText Text;
};

}  // namespace

// Qt asks a factory like this with the object's class name and then those of its base classes, so
// a subclass of QLineEdit is served too. The type is checked as well as the name, since the
// wrappers cast without checking. The caller takes over the new interface; null leaves the object
// to other factories.
QAccessibleInterface* LineEditAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String("QLineEdit")) {
    if (auto* line = qobject_cast<QLineEdit*>(object)) return new TLineEditAccessible(line);
  }
  if (className == QLatin1String("TSpinEdit")) {
    if (auto* spin = qobject_cast<TSpinEdit*>(object)) return new TSpinEditAccessible(spin);
  }
  return nullptr;
}
