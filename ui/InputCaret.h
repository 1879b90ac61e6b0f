#pragma once

#include <QElapsedTimer>
#include <QObject>

#include "CaretBlink.h"

class QLineEdit;

// The blinking of a line edit's caret, which is a timer of Qt's line control. From a key, a
// click or the focus on, the caret blinks for the blink time, then it stays shown until the
// next of them. While the line holds more than LongCharacters its caret does not blink: Qt's
// line edit lays its whole text out anew at every paint (some 1.5 s for 10 MB), and the window
// should not spend its time drawing it.
class TInputCaret : public QObject {
 public:
  static constexpr qsizetype LongCharacters = 64 * 1024;

  explicit TInputCaret(qint64 blinkMilliseconds = CaretBlinkMilliseconds,
                       QObject* parent = nullptr);

  // Follows this line edit from now on; a renewed input line is watched the same way.
  void Watch(QLineEdit& line);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Restart(QLineEdit& line);
  // The blink timer's turn: false lets it blink.
  bool HoldsBlink(QObject& control);

  qint64 BlinkMilliseconds;
  QElapsedTimer SinceUserActed;
};
