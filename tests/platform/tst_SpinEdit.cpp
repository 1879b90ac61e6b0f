// The spin box as the user and the program drive it, on real widgets.

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QStyleOptionSpinBox>
#include <QVBoxLayout>
#include <QtTest>

#include "SpinEdit.h"
#include "ui_SpinEditForm.h"

namespace {

// The two boxes of the settings dialog.
struct TRange {
  // Both bounds belong to the range: in the rows below, 65000 and 1 are values the box can rest
  // on.
  qint32 Minimum;
  qint32 Maximum;
};
constexpr TRange PortBox{0, 65000};
constexpr TRange IdleBox{1, 60};

// The bounds go in before the text. SetText does not bring the text into them, so a test can start
// from "70000" in the port box or "-3" in the idle box and see how such a text is read or stepped.
void Prepare(TSpinEdit& box, TRange range, const QString& text) {
  box.SetMinValue(range.Minimum);
  box.SetMaxValue(range.Maximum);
  box.SetText(text);
}

// A shown, active window with the box and a second widget that can take the focus away.
struct TWindow {
  explicit TWindow(TRange range, const QString& text) {
    auto* layout = new QVBoxLayout(&Window);
    layout->addWidget(&Box);
    layout->addWidget(&Other);
    Prepare(Box, range, text);
    // Connected after Prepare, so the changes made while setting up stay out of the list. The
    // handler holds this pointer, so the struct must stay where it was built.
    QObject::connect(&Box, &TSpinEdit::Changed, [this] { Changes.append(Box.Text()); });
  }

  bool ShowWithFocusOnBox() {
    Window.show();
    Window.activateWindow();
    Box.setFocus();
    // The order matters: a widget reports the focus only once its window is the active one, so the
    // wait comes before the question.
    return QTest::qWaitForWindowActive(&Window) && Box.hasFocus();
  }

  // Declared first and so destroyed last. Box and Other are members as well as children of this
  // widget; they must detach from it before its destructor runs, or it would delete objects that
  // are not on the heap.
  QWidget Window;
  TSpinEdit Box{&Window};
  QLineEdit Other{&Window};
  // The text at each change signal after the start.
  QStringList Changes;
};

// The single keys come first and the typed characters after them. A sequence that needs a key
// after some typing is joined from two lists with the operator below.
QTestEventList Keys(std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys,
                    const QString& typed = {}) {
  QTestEventList events;
  for (const auto& [key, modifiers] : keys) events.addKeyClick(key, modifiers);
  events.addKeyClicks(typed);
  return events;
}

QTestEventList Typed(const QString& typed) {
  return Keys({}, typed);
}

// The list owns its events, so the second list's are copied.
QTestEventList operator+(QTestEventList first, const QTestEventList& then) {
  for (const QTestEvent* event : then) first.append(event->clone());
  return first;
}

// The operator takes its left list by value, so these constants can start or continue many rows
// and still hold their one key.
const QTestEventList SelectAll = Keys({{Qt::Key_A, Qt::ControlModifier}});
const QTestEventList LeaveBox = Keys({{Qt::Key_Tab, Qt::NoModifier}});
const QTestEventList Up = Keys({{Qt::Key_Up, Qt::NoModifier}});
const QTestEventList Down = Keys({{Qt::Key_Down, Qt::NoModifier}});

}  // namespace

// Test columns carry their values by meta-type. The macro has to stand at global scope, outside
// the unnamed namespace.
Q_DECLARE_METATYPE(TRange)

class TSpinEditTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // What a paste brings in every row that pastes.
    QGuiApplication::clipboard()->setText(QStringLiteral("x1F"));
  }

  // In each row, changes lists the text at every signal in order, and value is what the box reads
  // as at the end, which may lie outside the range while the box still has the focus.
  void KeysChangeTheText_data() {
    QTest::addColumn<TRange>("range");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<qint32>("value");

    // A stream operator takes no braced list; the typed parameters here let the rows write their
    // changes and keys in braces.
    const auto row = [](const char* name, TRange range, const QString& start,
                        const QTestEventList& keys, const QStringList& changes, qint32 value) {
      QTest::newRow(name) << range << start << keys << changes << value;
    };
    row("each digit over the selection", PortBox, "1024", SelectAll + Typed("7000"),
        {"7", "70", "700", "7000"}, 7000);
    // An empty text is not replaced on leaving, unlike a number outside the range: the one change
    // is the clearing, and the value 0 is the port box's minimum.
    row("cleared reads as the minimum and stays on leaving", PortBox, "1024",
        SelectAll + Keys({{Qt::Key_Backspace, {}}}) + LeaveBox, {""}, 0);
    row("cleared then typed", PortBox, "1024", SelectAll + Keys({{Qt::Key_Backspace, {}}}, "7000"),
        {"", "7", "70", "700", "7000"}, 7000);
    row("beyond the maximum reads as typed", PortBox, "1024", SelectAll + Typed("70000"),
        {"7", "70", "700", "7000", "70000"}, 70000);
    // Leaving adds one change of its own: the typed 70000 was signalled as it stood, then Tab
    // turns it into 65000.
    row("beyond the maximum is set to it on leaving", PortBox, "1024",
        SelectAll + Typed("70000") + LeaveBox, {"7", "70", "700", "7000", "70000", "65000"}, 65000);
    row("below the minimum until leaving", IdleBox, "5", SelectAll + Typed("0"), {"0"}, 0);
    row("below the minimum is set to it on leaving", IdleBox, "5",
        SelectAll + Typed("0") + LeaveBox, {"0", "1"}, 1);
    row("emptied idle box reads 1", IdleBox, "5", SelectAll + Keys({{Qt::Key_Delete, {}}}), {""},
        1);
    row("leaving in range changes nothing", IdleBox, "5", LeaveBox, {}, 5);
    // "-5+" is accepted key by key but is no number as a whole, so it reads as the minimum 0 and
    // not as -5.
    row("signs are typed", PortBox, "1024", SelectAll + Typed("-5+"), {"-", "-5", "-5+"}, 0);
    row("a negative is set to the minimum on leaving", PortBox, "1024",
        SelectAll + Typed("-5") + LeaveBox, {"-", "-5", "0"}, 0);
    row("a letter is refused", PortBox, "1024", Keys({{Qt::Key_End, {}}}, "a"), {}, 1024);
    // The x and the blank are dropped without a signal, and the digits around them still count:
    // 1024 becomes 10245, then 102456.
    row("refused among digits", PortBox, "1024", Keys({{Qt::Key_End, {}}}, "5x 6"),
        {"10245", "102456"}, 102456);
    // Four keys but two changes, as End and Home only move the cursor: Backspace at the end leaves
    // 102, Delete at the start leaves 02, which reads as 2.
    row("editing keys pass", PortBox, "1024",
        Keys(
            {{Qt::Key_End, {}}, {Qt::Key_Backspace, {}}, {Qt::Key_Home, {}}, {Qt::Key_Delete, {}}}),
        {"102", "02"}, 2);
    // Typing over the selection is a single undo step, so one Ctrl+Z goes from 5 straight back to
    // 1024, with no empty text between.
    row("a shortcut passes: undo", PortBox, "1024",
        SelectAll + Typed("5") + Keys({{Qt::Key_Z, Qt::ControlModifier}}), {"5", "1024"}, 1024);
    // The refusal of letters covers typed keys, not pasted text. The clipboard's x1F stays even
    // after leaving, because a text that is no number is not clamped; it reads as 0 and not as 31.
    row("paste is taken as it is, not as hexadecimal", PortBox, "1024",
        SelectAll + Keys({{Qt::Key_V, Qt::ControlModifier}}) + LeaveBox, {"x1F"}, 0);
    row("up six times", PortBox, "1024", Up + Up + Up + Up + Up + Up,
        {"1025", "1026", "1027", "1028", "1029", "1030"}, 1030);
    row("down", PortBox, "1024", Down, {"1023"}, 1023);
    row("up at the maximum stays", PortBox, "65000", Up, {}, 65000);
    row("down at the minimum stays", IdleBox, "1", Down, {}, 1);
    // A step from outside the range lands on the nearer bound, even when it points further away:
    // up from 70000 gives 65000, and in the next row down from -3 gives 1.
    row("up from beyond the maximum", PortBox, "70000", Up, {"65000"}, 65000);
    row("down from below the minimum", IdleBox, "-3", Down, {"1"}, 1);
    // The empty text reads as the minimum 1, and the step is taken from there, giving 2.
    row("up from an empty text steps from the minimum", IdleBox, "", Up, {"2"}, 2);
    // A page key is ten single steps in Qt, so 64995 would reach 65005 and is held at 65000 with
    // one signal.
    row("page up stops at the maximum", PortBox, "64995", Keys({{Qt::Key_PageUp, {}}}), {"65000"},
        65000);
  }
  void KeysChangeTheText() {
    QFETCH(TRange, range);
    QFETCH(QString, start);
    QFETCH(QTestEventList, keys);
    QFETCH(QStringList, changes);
    QFETCH(qint32, value);

    TWindow window(range, start);
    QVERIFY(window.ShowWithFocusOnBox());
    keys.simulate(&window.Box);
    QCOMPARE(window.Changes, changes);
    // A row without changes must still show its start text, so a change made without a signal
    // fails here.
    QCOMPARE(window.Box.Text(), changes.isEmpty() ? start : changes.last());
    QCOMPARE(window.Box.Value(), value);
  }

  void ValueReadsTheText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("value");

    // In the idle box, whose minimum 1 is what no number reads as.
    QTest::newRow("in range") << "30" << 30;
    QTest::newRow("beyond the range, unclamped") << "70000" << 70000;
    QTest::newRow("zero, unclamped") << "0" << 0;
    QTest::newRow("plus sign") << "+7" << 7;
    QTest::newRow("minus sign") << "-7" << -7;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("32-bit maximum") << "2147483647" << 2147483647;
    // 2147483648 does not fit an int, so the lowest value is written as one less than -2147483647.
    QTest::newRow("32-bit minimum") << "-2147483648" << qint32{-2147483647 - 1};
    // One past the maximum neither wraps to a negative number nor stops at 2147483647; it counts
    // as no number and reads as the minimum.
    QTest::newRow("beyond 32 bits") << "2147483648" << 1;
    QTest::newRow("far beyond 32 bits") << "99999999999999999999" << 1;
    QTest::newRow("empty") << "" << 1;
    QTest::newRow("sign alone") << "-" << 1;
    QTest::newRow("letters") << "abc" << 1;
    QTest::newRow("characters after the number") << "12a" << 1;
    QTest::newRow("blank before") << " 5" << 1;
    QTest::newRow("two signs") << "+-5" << 1;
    QTest::newRow("fraction") << "1.5" << 1;
    QTest::newRow("hexadecimal behind $") << "$10" << 1;
    QTest::newRow("hexadecimal behind 0x") << "0x10" << 1;
    // U+0663 is a digit to Unicode, and QChar::isDigit agrees, yet the box must read it as no
    // number and not as 3.
    QTest::newRow("digits of another script") << "\u0663" << 1;
  }
  void ValueReadsTheText() {
    QFETCH(QString, text);
    QFETCH(qint32, value);

    TSpinEdit box;
    Prepare(box, IdleBox, text);
    QCOMPARE(box.Value(), value);
    // Reading the value leaves the text alone: 007 stays 007, and 70000 is not clamped by being
    // read.
    QCOMPARE(box.Text(), text);
  }

  void SetValueBringsIntoRange_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("changes");

    // In the idle box.
    QTest::newRow("in range") << "5" << qint64{30} << "30" << 1;
    QTest::newRow("above the maximum") << "5" << qint64{99} << "60" << 1;
    QTest::newRow("below the minimum") << "5" << qint64{-5} << "1" << 1;
    // The clamping has to come before any narrowing to 32 bits: the low 32 bits of this value are
    // all zero, which would end at 1 instead of 60.
    QTest::newRow("beyond 32 bits") << "5" << (qint64{1} << 40) << "60" << 1;
    QTest::newRow("the text it has") << "5" << qint64{5} << "5" << 0;
    // Whether a change is signalled depends on the resulting text, not on the number passed in: 99
    // becomes 60, which the box already shows. In the next row 05 and 5 are the same number but
    // different texts, so that one signals.
    QTest::newRow("clamped to the text it has") << "60" << qint64{99} << "60" << 0;
    QTest::newRow("same number, other text") << "05" << qint64{5} << "5" << 1;
  }
  void SetValueBringsIntoRange() {
    QFETCH(QString, start);
    QFETCH(qint64, value);
    QFETCH(QString, text);
    QFETCH(int, changes);

    TSpinEdit box;
    Prepare(box, IdleBox, start);
    QSignalSpy spy(&box, &TSpinEdit::Changed);
    box.SetValue(value);
    QCOMPARE(box.Text(), text);
    QCOMPARE(spy.count(), changes);
  }

  // The signals need neither a shown window nor the focus. Setting the same 1024 again gives none,
  // then 7 is set, one step makes it 8, and 70000 is clamped to 65000.
  void ChangesWhileHidden() {
    TWindow window(PortBox, "1024");
    window.Box.SetText("1024");
    window.Box.SetText("7");
    window.Box.stepBy(1);
    window.Box.SetValue(70000);
    QCOMPARE(window.Changes, QStringList({"7", "8", "65000"}));
    QVERIFY(!window.Box.isVisible());
  }

  // Assistive technology reads the value and range through Qt's value interface and sets the
  // value as the box's own setting does, bringing it into range; a text that reads as no
  // number reads as the minimum there too.
  void AccessibleValueIsTheBoxValue_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("current");
    QTest::addColumn<double>("set");
    QTest::addColumn<QString>("textAfter");
    QTest::newRow("in range") << "1024" << 1024 << 2048.0 << "2048";
    QTest::newRow("set above the maximum") << "1024" << 1024 << 70000.0 << "65000";
    QTest::newRow("set below the minimum") << "1024" << 1024 << -3.0 << "0";
    QTest::newRow("unreadable text") << "x" << 0 << 7.0 << "7";
    QTest::newRow("outside the range, as typed") << "70000" << 70000 << 5.0 << "5";
  }
  void AccessibleValueIsTheBoxValue() {
    QFETCH(QString, text);
    QFETCH(int, current);
    QFETCH(double, set);
    QFETCH(QString, textAfter);

    TSpinEdit box;
    Prepare(box, PortBox, text);
    // Qt keeps and owns this interface, so the test must not delete it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&box);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::SpinBox);
    QAccessibleValueInterface* value = accessible->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->currentValue().toInt(), current);
    QCOMPARE(value->minimumValue().toInt(), PortBox.Minimum);
    QCOMPARE(value->maximumValue().toInt(), PortBox.Maximum);
    QSignalSpy changed(&box, &TSpinEdit::Changed);
    value->setCurrentValue(set);
    QCOMPARE(box.Text(), textAfter);
    // Every row sets a value whose text differs from the start, so exactly one signal is due, also
    // where the value is clamped on the way.
    QCOMPARE(changed.count(), 1);
  }

  void ArrowButtonsStepByOne() {
    TWindow window(PortBox, "1024");
    QVERIFY(window.ShowWithFocusOnBox());
    // The style works out where the arrows are from this option. The box's own initStyleOption is
    // protected, so the fields are filled in by hand and have to match the box, the frame above
    // all, since it shifts the arrows.
    QStyleOptionSpinBox option;
    option.initFrom(&window.Box);
    option.frame = window.Box.hasFrame();
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const auto centre = [&](QStyle::SubControl arrow) {
      return window.Box.style()
          ->subControlRect(QStyle::CC_SpinBox, &option, arrow, &window.Box)
          .center();
    };
    QTest::mouseClick(&window.Box, Qt::LeftButton, {}, centre(QStyle::SC_SpinBoxUp));
    QTest::mouseClick(&window.Box, Qt::LeftButton, {}, centre(QStyle::SC_SpinBoxDown));
    QTest::mouseClick(&window.Box, Qt::LeftButton, {}, centre(QStyle::SC_SpinBoxDown));
    QCOMPARE(window.Changes, QStringList({"1025", "1024", "1023"}));
  }

  // German writes a decimal comma, so the point is refused without a signal while the comma and
  // the 5 are taken. The finished 1024,5 is still no whole number and reads as the minimum 0.
  void DecimalSeparatorFollowsTheLocale() {
    TWindow window(PortBox, "1024");
    window.Box.setLocale(QLocale(QLocale::German, QLocale::Germany));
    QVERIFY(window.ShowWithFocusOnBox());
    QTest::keyClick(&window.Box, Qt::Key_End);
    QTest::keyClicks(&window.Box, ".,5");
    QCOMPARE(window.Changes, QStringList({"1024,", "1024,5"}));
    QCOMPARE(window.Box.Value(), 0);
  }

  // Built from a form as the settings dialog is: the range and start value as properties, in
  // that order, and the designed size, at which the widest port shows whole in the dialog's face.
  void DesignerFormAtTheDesignedSize() {
    QWidget form;
    Ui::TSpinEditForm ui;
    ui.setupUi(&form);
    TSpinEdit& box = *ui.SpinEditIdle;
    QCOMPARE(box.MinValue(), 1);
    QCOMPARE(box.MaxValue(), 60);
    QCOMPARE(box.Text(), "60");
    // Checked before the font and the showing below can have any effect on the layout, so this is
    // the size the form itself gives.
    QCOMPARE(box.size(), QSize(49, 22));

    QFont face(QStringLiteral("Liberation Sans"));
    // A size in pixels keeps the text width independent of the screen's resolution.
    face.setPixelSize(11);
    form.setFont(face);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The spin box's inner line edit gets its final geometry when the box is shown, so its width
    // is measured after the wait.
    const QLineEdit& field = *box.findChild<QLineEdit*>();
    // The line edit keeps two pixels either side of its text.
    QCOMPARE_LE(field.fontMetrics().horizontalAdvance(QStringLiteral("65000")), field.width() - 4);
    QCOMPARE_GE(field.height(), field.fontMetrics().height());
  }
};

// Widgets need a full QApplication, which the guiless main would not create.
QTEST_MAIN(TSpinEditTest)
#include "tst_SpinEdit.moc"
