#pragma once

#include <QAbstractSpinBox>
#include <QString>

// A spin box whose text is what counts: unlike QSpinBox it neither validates nor clamps
// while the user types, and it signals every change of its text.
//
// - Value() is the text read as a decimal integer within the signed 32-bit range; any other
//   text (empty, letters, blanks, a fraction, more than 32 bits) reads as MinValue(). Reading
//   never brings the value into the range.
// - SetValue brings the value into [MinValue, MaxValue] and then sets the text. The arrows,
//   the Up and Down keys, Page Up and Down and the wheel step through SetValue.
// - Typed keys that would insert text are refused with a beep unless they are digits, "+",
//   "-" or the locale's decimal separator; control keys and shortcuts pass. Pasted or dropped
//   text is taken as it is and reads by the rule above.
// - On losing the focus, a value outside the range is set again through SetValue; an empty
//   or unreadable text reads as the minimum and so stays.
// - Changed() comes with every change of the text, whoever made it and whether or not the
//   box is shown; a text set to what it already is raises none. Assistive technology is
//   told of each change as a change of the value.
//
// For a Designer form, promote a QWidget to TSpinEdit with header "SpinEdit.h" and give the
// range and start value as dynamic properties MinValue, MaxValue and Value, in this order.
class TSpinEdit : public QAbstractSpinBox {
  Q_OBJECT
  Q_PROPERTY(qint32 MinValue READ MinValue WRITE SetMinValue)
  Q_PROPERTY(qint32 MaxValue READ MaxValue WRITE SetMaxValue)
  Q_PROPERTY(qint32 Value READ Value WRITE SetValue NOTIFY Changed USER true)
  // Qt's accessible spin box reads and sets any spin box's value and range by these names,
  // so assistive technology reads the box's value, not the 0 of a property it lacks.
  Q_PROPERTY(qint32 value READ Value WRITE SetValue NOTIFY Changed)
  Q_PROPERTY(qint32 minimum READ MinValue WRITE SetMinValue)
  Q_PROPERTY(qint32 maximum READ MaxValue WRITE SetMaxValue)

 public:
  explicit TSpinEdit(QWidget* parent = nullptr);

  // The bounds leave the text as it is; they apply at the next setting or loss of focus.
  qint32 MinValue() const { return Minimum; }
  void SetMinValue(qint32 minimum);
  qint32 MaxValue() const { return Maximum; }
  void SetMaxValue(qint32 maximum);

  qint32 Value() const;
  void SetValue(qint64 value);

  QString Text() const;
  void SetText(const QString& text);

  void stepBy(int steps) override;
  QSize sizeHint() const override;

 signals:
  void Changed();

 protected:
  StepEnabled stepEnabled() const override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool IsRefusedKey(const QKeyEvent& event) const;
  void TellValueChanged();

  qint32 Minimum = 0;
  qint32 Maximum = 99;
};
