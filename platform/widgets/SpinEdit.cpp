#include "SpinEdit.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <algorithm>
#include <optional>

#include "IniFile.h"

namespace {

bool IsAsciiDigit(QChar ch) {
  return ch >= u'0' && ch <= u'9';
}

// Decimal only, although the settings file's integers may also be hexadecimal: the box holds
// a decimal number, and "$10" or "x1F" pasted into it is no number of it.
std::optional<qint32> ReadDecimal(const QString& text) {
  const qsizetype signLength = text.startsWith(u'+') || text.startsWith(u'-') ? 1 : 0;
  if (!std::all_of(text.begin() + signLength, text.end(), IsAsciiDigit)) return std::nullopt;
  // Sign and digits only, which the profile reading takes as decimal, range and all.
  return ParseProfileInteger(text.toLatin1());
}

// Fusion's arrows, 14 pixels wide, leave a box of the designed 49 pixels room for four digits
// of the dialog's face; a port has five. Narrower arrows and a field that reaches from the
// focus ring to the arrows' separator show them whole.
class TSpinEditStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                       const QWidget* widget) const override {
    const QRect rect = QProxyStyle::subControlRect(control, option, part, widget);
    if (control != CC_SpinBox || rect.isEmpty()) return rect;
    // Worked out left to right; a right-to-left box has its arrows on the left.
    const QRect logical = visualRect(option->direction, option->rect, rect);
    QRect adjusted = logical;
    if (part == SC_SpinBoxUp || part == SC_SpinBoxDown) {
      adjusted.setLeft(logical.left() + ArrowTrim);
    } else if (part == SC_SpinBoxEditField) {
      const QRect up = QProxyStyle::subControlRect(control, option, SC_SpinBoxUp, widget);
      if (up.isEmpty()) return rect;
      const int separator = visualRect(option->direction, option->rect, up).left() + ArrowTrim - 1;
      adjusted.setLeft(logical.left() - 1);
      adjusted.setRight(separator - 1);
    }
    return visualRect(option->direction, option->rect, adjusted);
  }

 private:
  static constexpr int ArrowTrim = 4;
};

// One for all boxes, living as long as the application: a widget does not own its style.
QStyle* SpinEditStyle() {
  static QPointer<TSpinEditStyle> style;
  if (!style) {
    style = new TSpinEditStyle(QStringLiteral("fusion"));
    style->setParent(QCoreApplication::instance());
  }
  return style;
}

}  // namespace

TSpinEdit::TSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
  if (style()->name().compare(u"fusion", Qt::CaseInsensitive) == 0) setStyle(SpinEditStyle());
  connect(lineEdit(), &QLineEdit::textChanged, this, &TSpinEdit::Changed);
  connect(this, &TSpinEdit::Changed, this, &TSpinEdit::TellValueChanged);
  SetText(QStringLiteral("0"));
}

void TSpinEdit::TellValueChanged() {
  if (!QAccessible::isActive()) return;
  QAccessibleValueChangeEvent event(this, Value());
  QAccessible::updateAccessibility(&event);
}

void TSpinEdit::SetMinValue(qint32 minimum) {
  Minimum = minimum;
  updateGeometry();
}

void TSpinEdit::SetMaxValue(qint32 maximum) {
  Maximum = maximum;
  updateGeometry();
}

qint32 TSpinEdit::Value() const {
  return ReadDecimal(Text()).value_or(Minimum);
}

void TSpinEdit::SetValue(qint64 value) {
  // In this order, so that a minimum above the maximum still decides.
  if (value < Minimum) {
    value = Minimum;
  } else if (value > Maximum) {
    value = Maximum;
  }
  SetText(QString::number(value));
}

QString TSpinEdit::Text() const {
  return lineEdit()->text();
}

// QLineEdit signals only a text that differs, which is just the rule for Changed.
void TSpinEdit::SetText(const QString& text) {
  lineEdit()->setText(text);
}

void TSpinEdit::stepBy(int steps) {
  SetValue(qint64{Value()} + steps);
  if (style()->styleHint(QStyle::SH_SpinBox_SelectOnStep, nullptr, this)) selectAll();
}

QSize TSpinEdit::sizeHint() const {
  ensurePolished();
  const QFontMetrics metrics = fontMetrics();
  const int textWidth = std::max(metrics.horizontalAdvance(QString::number(Minimum)),
                                 metrics.horizontalAdvance(QString::number(Maximum)));
  // A blank's room after the text and two pixels for the cursor, as Qt's own spin boxes keep.
  const QSize contents(textWidth + metrics.horizontalAdvance(u' ') + 2,
                       lineEdit()->sizeHint().height());
  QStyleOptionSpinBox option;
  initStyleOption(&option);
  return style()->sizeFromContents(QStyle::CT_SpinBox, &option, contents, this);
}

// Stepping from a value out of range brings it back, so neither way is ever shut; the
// arrows stay lit at the bounds, where a step changes nothing.
QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const {
  return isReadOnly() ? StepNone : StepUpEnabled | StepDownEnabled;
}

void TSpinEdit::keyPressEvent(QKeyEvent* event) {
  if (IsRefusedKey(*event)) {
    QApplication::beep();
    event->accept();
    return;
  }
  QAbstractSpinBox::keyPressEvent(event);
}

void TSpinEdit::focusOutEvent(QFocusEvent* event) {
  // A context menu opening is no leaving of the box.
  if (event->reason() != Qt::PopupFocusReason) {
    const qint32 value = Value();
    if (value < Minimum || value > Maximum) SetValue(value);
  }
  QAbstractSpinBox::focusOutEvent(event);
}

// A key that the line edit would insert as text; Ctrl and Ctrl+Shift are shortcuts there,
// and control characters (backspace, delete, Enter, Esc) are keys, not text.
bool TSpinEdit::IsRefusedKey(const QKeyEvent& event) const {
  const QString text = event.text();
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  const bool shortcut =
      modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
  if (text.isEmpty() || shortcut || text.front().category() == QChar::Other_Control) return false;
  const auto isNumberCharacter = [](QChar ch) {
    return IsAsciiDigit(ch) || ch == u'+' || ch == u'-';
  };
  return text != locale().decimalPoint() &&
         !std::all_of(text.begin(), text.end(), isNumberCharacter);
}
