// The input line's caret on the offscreen platform: it blinks from a key, a click or the focus
// on for the blink time, then stays shown until the next of them; a long line's caret does not
// blink. Then the main window's own input line, with the desktops' ten seconds.

#include <QtWidgets/private/qwidgetlinecontrol_p.h>

#include <QApplication>
#include <QLineEdit>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>
#include <limits>

#include "InputCaret.h"
#include "WindowsInFolder.h"

namespace {

// Short enough for a test, long enough for a few blinks of Qt's 1 s flash.
constexpr qint64 TestBlinkMilliseconds = 1500;

QWidgetLineControl* LineControlOf(QLineEdit& line) {
  for (QObject* child : line.children()) {
    if (child->inherits("QWidgetLineControl")) return static_cast<QWidgetLineControl*>(child);
  }
  return nullptr;
}

// Whether the caret turns off or on within two of its half periods.
bool Blinks(QLineEdit& line) {
  QWidgetLineControl* control = LineControlOf(line);
  const bool shown = control->cursorBlinkStatus();
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  return QTest::qWaitFor([&] { return control->cursorBlinkStatus() != shown; }, flash + 200);
}

// Stopped with the caret shown: it stays on through two half periods.
bool StaysShown(QLineEdit& line) {
  return LineControlOf(line)->cursorBlinkStatus() && !Blinks(line);
}

bool StopsShown(QLineEdit& line, qint64 within) {
  return QTest::qWaitFor([&] { return StaysShown(line); }, int(within) + 3000);
}

// A line edit with the caret watched, and a button to take the focus elsewhere.
struct TWatchedLine {
  TWatchedLine() : Caret(TestBlinkMilliseconds) {
    auto* layout = new QVBoxLayout(&Window);
    layout->addWidget(Line);
    layout->addWidget(Other);
    Caret.Watch(*Line);
    Window.show();
    Window.activateWindow();
  }
  bool Focus() {
    if (!QTest::qWaitForWindowActive(&Window)) return false;
    Line->setFocus();
    return QTest::qWaitFor([this] { return Line->hasFocus(); });
  }

  QWidget Window;
  QLineEdit* Line = new QLineEdit(&Window);
  QLineEdit* Other = new QLineEdit(&Window);
  TInputCaret Caret;
};

}  // namespace

class TInputCaretTest : public QObject {
  Q_OBJECT

 private slots:
  // It blinks at first, stops shown after the blink time, and blinks again after the user
  // acts, for the blink time again.
  void BlinkStopsAndComesBack_data() {
    QTest::addColumn<std::function<void(TWatchedLine&)>>("act");
    QTest::newRow("a key") << std::function(
        [](TWatchedLine& watched) { QTest::keyClick(watched.Line, Qt::Key_A); });
    QTest::newRow("a click") << std::function(
        [](TWatchedLine& watched) { QTest::mouseClick(watched.Line, Qt::LeftButton); });
    QTest::newRow("the focus back") << std::function([](TWatchedLine& watched) {
      watched.Other->setFocus();
      QTRY_VERIFY(watched.Other->hasFocus());
      watched.Line->setFocus();
    });
  }
  void BlinkStopsAndComesBack() {
    QFETCH(std::function<void(TWatchedLine&)>, act);
    TWatchedLine watched;
    QVERIFY(watched.Focus());
    QVERIFY(Blinks(*watched.Line));
    QVERIFY(StopsShown(*watched.Line, TestBlinkMilliseconds));

    act(watched);
    QVERIFY(watched.Line->hasFocus());
    QVERIFY(Blinks(*watched.Line));
    QVERIFY(StopsShown(*watched.Line, TestBlinkMilliseconds));
  }

  // A line too long to draw at every blink holds its caret from the first blink on, and a
  // key there does not start it; once the line is short again, a key does.
  void LongLineDoesNotBlink() {
    TWatchedLine watched;
    watched.Line->setMaxLength(std::numeric_limits<int>::max());
    watched.Line->setText(QString(TInputCaret::LongCharacters + 1, u'x'));
    QCOMPARE(watched.Line->text().size(), TInputCaret::LongCharacters + 1);
    QVERIFY(watched.Focus());
    QTest::qWait(QGuiApplication::styleHints()->cursorFlashTime());
    QVERIFY(!Blinks(*watched.Line));
    QTest::keyClick(watched.Line, Qt::Key_Left);
    QVERIFY(!Blinks(*watched.Line));

    watched.Line->clear();
    QTest::keyClick(watched.Line, Qt::Key_A);
    QVERIFY(Blinks(*watched.Line));
  }

  // The main window's input line stops as desktops' fields do, after ten seconds.
  void MainWindowInputLineStops() {
    TWindowsInFolder copy(FreePort());
    QLineEdit* line = Edit1Of(*copy.Form);
    QVERIFY(copy.Activate(line));
    QElapsedTimer sinceFocus;
    sinceFocus.start();
    QVERIFY(Blinks(*line));
    QVERIFY(StopsShown(*line, CaretBlinkMilliseconds));
    QVERIFY(sinceFocus.elapsed() >= CaretBlinkMilliseconds);
    QTest::keyClick(line, Qt::Key_A);
    QVERIFY(Blinks(*line));
  }
};

QTEST_MAIN(TInputCaretTest)
#include "tst_InputCaret.moc"
