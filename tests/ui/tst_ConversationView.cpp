// The conversation view: what is shown, how it follows its width and scrolls, what a selection
// and a copy give back, the colours and font it draws with.

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextOption>
#include <QtTest>
#include <random>

#include "CodePage.h"
#include "ConversationView.h"
#include "RepeatedBytes.h"

namespace {

// New lines wait for the view's next frame, which comes within tens of milliseconds: looked
// for more often than QTRY_VERIFY looks.
bool FrameDrawn(const TConversationView& view) {
  return QTest::qWaitFor([&] { return !view.Refreshing(); });
}

// A view over its own conversation bytes, as the messaging core keeps them.
struct TShownConversation {
  TShownConversation() {
    View.resize(300, 200);
    View.show();
    View.ShowConversation(Bytes);
  }
  void Append(const QByteArray& line) {
    Bytes += line;
    Bytes += "\r\n";
    ShowAdded();
  }
  // Bytes added directly, in one arrival, are shown and drawn.
  void ShowAdded() {
    View.ShowAppended();
    QVERIFY(FrameDrawn(View));
  }
  qreal WidestLine() {
    const QFontMetricsF metrics(View.font());
    qreal widest = 0;
    for (qsizetype line = 0; line < View.LineCount(); ++line) {
      widest = std::max(widest, metrics.horizontalAdvance(View.ShownLine(line).trimmed()));
    }
    return widest;
  }
  QString AllLines() {
    QString all;
    for (qsizetype line = 0; line < View.LineCount(); ++line) all += View.ShownLine(line);
    return all;
  }

  QByteArray Bytes;
  TConversationView View;
};

// Empty, short or long, with blanks, narrow and wide bytes, and breaks of its own.
QByteArray RandomParagraph(std::mt19937& random) {
  const unsigned kind = random() % 5;
  const unsigned length = kind == 0 ? 0 : kind == 1 ? random() % 30 : random() % 6000;
  static const QByteArray Bytes(" .Wabcdefghijklmn\r\n");
  QByteArray paragraph;
  for (unsigned byte = 0; byte < length; ++byte) paragraph += Bytes[random() % Bytes.size()];
  return paragraph;
}

// Each byte's advance in a font: its character's own, a soft hyphen and a form feed nothing, a
// tab as far as a tab stop at most.
TLineIndex::TAdvances AdvancesIn(const QFont& font) {
  const QFontMetricsF metrics(font);
  TLineIndex::TAdvances advances{};
  for (int byte = 0; byte < 256; ++byte) {
    const QChar shown = FromCodePage(QByteArray(1, char(byte))).at(0);
    const qreal advance = shown == QChar::SoftHyphen || shown == u'\f' ? 0
                          : byte == '\t' ? QTextOption().tabStopDistance()
                                         : metrics.horizontalAdvance(shown);
    advances[byte] = qRound64(advance * TLineIndex::AdvanceUnits);
  }
  return advances;
}

// Every byte value once, in a line of its own, as many times as asked.
QByteArray EveryByte(int times) {
  QByteArray bytes;
  for (int time = 0; time < times; ++time) {
    for (int byte = 0; byte < 256; ++byte) bytes += char(byte);
    bytes += "\r\n";
  }
  return bytes;
}

void CompareAdvances(const TLineIndex::TAdvances& measured, const TLineIndex::TAdvances& expected,
                     const QByteArray& bytes) {
  for (const char byte : bytes) {
    QVERIFY2(measured[uchar(byte)] == expected[uchar(byte)],
             qPrintable(QStringLiteral("byte %1: %2, not %3")
                            .arg(uchar(byte))
                            .arg(measured[uchar(byte)])
                            .arg(expected[uchar(byte)])));
  }
}

}  // namespace

class TConversationViewTest : public QObject {
  Q_OBJECT

 private slots:
  // Lines are appended in order; breaks inside a text start lines of their own.
  void ShowsEveryLine_data() {
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none") << QByteArrayList{} << QString();
    QTest::newRow("one") << QByteArrayList{"Ann: hello"} << QStringLiteral("Ann: hello");
    QTest::newRow("two") << QByteArrayList{"Ann: hi", "Bob: there"}
                         << QStringLiteral("Ann: hi\nBob: there");
    QTest::newRow("empty text") << QByteArrayList{"", "x"} << QStringLiteral("\nx");
    QTest::newRow("breaks inside")
        << QByteArrayList{"a\r\nb\nc\rd", "e"} << QStringLiteral("a\nb\nc\nd\ne");
    QTest::newRow("ending with CR") << QByteArrayList{"a\r", "\nb"} << QStringLiteral("a\n\n\nb");
    QTest::newRow("code page") << QByteArrayList{"\x80\xE9\xFF"} << QStringLiteral("€éÿ");
  }
  void ShowsEveryLine() {
    QFETCH(QByteArrayList, lines);
    QFETCH(QString, shown);
    TShownConversation conversation;
    for (const QByteArray& line : lines) conversation.Append(line);
    QCOMPARE(conversation.View.Text(), shown);
    QCOMPARE(conversation.View.LineCount(), shown.isEmpty() ? 0 : shown.count('\n') + 1);
  }

  // A run of any one byte wraps into lines that each fit the view as drawn: the wrap's widths
  // are the drawn ones, pairs of letters included.
  void EveryRunFitsAsDrawn() {
    TShownConversation conversation;
    QStringList overlong;
    for (int byte = 0; byte < 256; ++byte) {
      if (byte == '\r' || byte == '\n' || byte == ' ' || byte == '\t') continue;
      conversation.Bytes += QByteArray(600, char(byte)) + "\r\n";
    }
    conversation.View.ShowAppended();
    const qreal width = conversation.View.viewport()->width() - 8;
    for (qsizetype line = 0; line < conversation.View.LineCount(); ++line) {
      const qreal drawn = conversation.View.ShownLineWidth(line);
      if (drawn > width) overlong += conversation.View.ShownLine(line).left(3);
    }
    QVERIFY2(overlong.isEmpty(), qPrintable(overlong.join(' ')));
  }

  // A narrower view wraps the same text into more lines, and the text stays as it was.
  void WrapFollowsTheWidth() {
    TShownConversation conversation;
    conversation.Append(QByteArray(2000, 'x'));
    const qsizetype wide = conversation.View.LineCount();
    conversation.View.resize(150, 200);
    QVERIFY(conversation.View.LineCount() > wide);
    QCOMPARE(conversation.View.Text(), QString(2000, 'x'));
  }

  // The view follows new lines while the user is at the end, and stays where the user
  // scrolled to otherwise.
  void FollowsTheEndOnly() {
    TShownConversation conversation;
    QScrollBar& bar = *conversation.View.verticalScrollBar();
    for (int line = 0; line < 100; ++line) conversation.Append("line " + QByteArray::number(line));
    QVERIFY(bar.maximum() > 0);
    QCOMPARE(bar.value(), bar.maximum());
    QVERIFY(conversation.View.ShownLine(conversation.View.TopLine() + bar.pageStep() - 1) ==
            QStringLiteral("line 99"));
    bar.setValue(10);
    conversation.Append("line 100");
    QCOMPARE(bar.value(), 10);
    QCOMPARE(conversation.View.ShownLine(conversation.View.TopLine()), QStringLiteral("line 10"));
    bar.setValue(bar.maximum());
    conversation.Append("line 101");
    QCOMPARE(bar.value(), bar.maximum());
  }

  // A burst of long paragraphs, taken in one arrival while the user reads the first line or
  // follows the end: paragraphs out of sight are wrapped only once they are reached, and going
  // through every line shows the whole text, each line fitting the view, with the scroll bar
  // counting the lines exactly by then.
  void BurstWrapsAsItComesIntoSight_data() {
    QTest::addColumn<bool>("following");
    QTest::newRow("reading the first line") << false;
    QTest::newRow("following the end") << true;
  }
  void BurstWrapsAsItComesIntoSight() {
    QFETCH(bool, following);
    TShownConversation conversation;
    TConversationView& view = conversation.View;
    QScrollBar& bar = *view.verticalScrollBar();
    for (int line = 0; line < 20; ++line) conversation.Append("line " + QByteArray::number(line));
    if (!following) bar.setValue(0);
    QString text = view.Text().remove('\n');
    for (int paragraph = 0; paragraph < 400; ++paragraph) {
      QByteArray bytes;
      if (paragraph % 2) {
        bytes = QByteArray(300 + paragraph, char('a' + paragraph % 26));
      } else {
        for (int word = 0; word < 60; ++word) bytes += "word" + QByteArray::number(word) + ' ';
      }
      conversation.Bytes += bytes + "\r\n";
      text += FromCodePage(bytes);
    }
    conversation.ShowAdded();
    if (following) {
      QCOMPARE(bar.value(), bar.maximum());
      const QString last = view.ShownLine(view.LineCount() - 1);
      QVERIFY2(last.startsWith(QString(10, QChar('a' + 399 % 26))), qPrintable(last));
    } else {
      QCOMPARE(bar.value(), 0);
      QCOMPARE(view.ShownLine(0), QStringLiteral("line 0"));
    }
    QCOMPARE(conversation.AllLines(), text);
    QVERIFY(conversation.WidestLine() <= view.viewport()->width());
    conversation.ShowAdded();
    QCOMPARE(bar.maximum(), view.LineCount() - bar.pageStep());
  }

  // Scrolling a line at a time shows the line just above, also where the paragraphs above
  // were estimated and are wrapped only as they come into sight (narrow bytes: fewer lines
  // than estimated): after a burst taken at the end, and after a change of width while
  // scrolled up.
  void StepsUpOneLineAtATime_data() {
    QTest::addColumn<bool>("narrowed");
    QTest::newRow("after a burst at the end") << false;
    QTest::newRow("after a change of width") << true;
  }
  void StepsUpOneLineAtATime() {
    QFETCH(bool, narrowed);
    TShownConversation conversation;
    TConversationView& view = conversation.View;
    QScrollBar& bar = *view.verticalScrollBar();
    conversation.Append("first");
    for (int paragraph = 0; paragraph < 60; ++paragraph) {
      for (int run = 0; run < 60; ++run) {
        conversation.Bytes += QByteArray(20, '.') + QByteArray::number(paragraph * 100 + run);
      }
      conversation.Bytes += "\r\n";
    }
    conversation.ShowAdded();
    if (narrowed) {
      bar.setValue(bar.maximum() / 2);
      const QString top = view.ShownLine(view.TopLine());
      view.resize(280, 200);
      // The line that held the first byte in sight is first in sight.
      const QString now = view.ShownLine(view.TopLine()) + view.ShownLine(view.TopLine() + 1);
      QVERIFY(now.contains(top.left(10)));
    }
    for (int step = 0; step < 300 && bar.value() > 0; ++step) {
      const QString top = view.ShownLine(view.TopLine());
      bar.triggerAction(QAbstractSlider::SliderSingleStepSub);
      QCOMPARE(bar.value(), view.TopLine());
      QCOMPARE(view.ShownLine(view.TopLine() + 1), top);
    }
  }

  // Reaching the end with the scroll bar follows the end again, whatever the paragraphs not
  // wrapped yet turn out to hold: fewer lines than estimated (narrow bytes) or more (wide).
  void DraggedToTheEndFollowsIt_data() {
    QTest::addColumn<char>("byte");
    QTest::newRow("narrow") << '.';
    QTest::newRow("wide") << 'W';
  }
  void DraggedToTheEndFollowsIt() {
    QFETCH(char, byte);
    TShownConversation conversation;
    TConversationView& view = conversation.View;
    QScrollBar& bar = *view.verticalScrollBar();
    for (int line = 0; line < 300; ++line) {
      conversation.Bytes += "l" + QByteArray::number(line) + "\r\n";
    }
    conversation.ShowAdded();
    bar.setValue(0);
    for (int paragraph = 0; paragraph < 20; ++paragraph) {
      conversation.Bytes += "P" + QByteArray::number(paragraph) + QByteArray(3000, byte) + "\r\n";
    }
    conversation.Append("last");
    QCOMPARE(view.ShownLine(view.TopLine()), QStringLiteral("l0"));
    bar.setValue(bar.maximum());
    QVERIFY(view.AtEnd());
    QCOMPARE(view.ShownLine(view.TopLine() + bar.pageStep() - 1), QStringLiteral("last"));
    conversation.Append("after");
    QVERIFY(view.AtEnd());
    QCOMPARE(view.TopLine() + bar.pageStep(), view.LineCount());
    QCOMPARE(view.ShownLine(view.LineCount() - 1), QStringLiteral("after"));
  }

  // Whatever came before (bursts of every kind of paragraph, scrolls, steps, pages, changes of
  // size, drawing), once every line has been reached the lines are those of a new view over
  // the same bytes at the same size, and the scroll bar counts them.
  void AnyHistoryEndsInTheSameLines() {
    for (unsigned seed = 1; seed <= 8; ++seed) {
      std::mt19937 random(seed);
      QByteArray bytes;
      TConversationView view;
      view.resize(300, 200);
      view.show();
      view.ShowConversation(bytes);
      QScrollBar& bar = *view.verticalScrollBar();
      for (int step = 0; step < 20; ++step) {
        switch (random() % 6) {
          case 0:
          case 1:
            for (int paragraph = 1 + random() % 200; paragraph > 0; --paragraph) {
              bytes += RandomParagraph(random) + "\r\n";
            }
            view.ShowAppended();
            if (random() % 2) QVERIFY(FrameDrawn(view));
            break;
          case 2:
            bar.setValue(int(random() % unsigned(bar.maximum() + 1)));
            break;
          case 3:
            bar.triggerAction(random() % 2 ? QAbstractSlider::SliderSingleStepSub
                                           : QAbstractSlider::SliderPageStepAdd);
            break;
          case 4:
            view.resize(60 + int(random() % 400), 50 + int(random() % 300));
            break;
          default:
            view.repaint();
            break;
        }
      }
      QVERIFY(FrameDrawn(view));
      TConversationView fresh;
      fresh.resize(view.size());
      fresh.show();
      fresh.ShowConversation(bytes);
      // Its scroll bar comes with its first frame, and narrows it to the same width.
      fresh.ShowAppended();
      QVERIFY(FrameDrawn(fresh));
      QTRY_COMPARE(fresh.viewport()->width(), view.viewport()->width());
      QStringList lines;
      QStringList freshLines;
      for (qsizetype line = 0; line < view.LineCount(); ++line) lines += view.ShownLine(line);
      for (qsizetype line = 0; line < fresh.LineCount(); ++line) {
        freshLines += fresh.ShownLine(line);
      }
      QVERIFY2(lines == freshLines, qPrintable(QStringLiteral("seed %1").arg(seed)));
      view.ShowAppended();
      QVERIFY(FrameDrawn(view));
      QCOMPARE(bar.maximum(), std::max<qsizetype>(view.LineCount() - bar.pageStep(), 0));
    }
  }

  // Copying gives back the bytes as received, in every way of selecting them.
  void CopyGivesTheTextBack_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("copied");
    const QString first = QStringLiteral("Bob: ") + QString(1000, 'a');
    QTest::newRow("select all, ctrl+c") << "keys" << first + "\nAnn: €é short";
    QTest::newRow("select all, menu") << "menu" << first + "\nAnn: €é short";
    QTest::newRow("shift+arrows") << "arrows" << QStringLiteral("Bob:");
    QTest::newRow("shift+down") << "down" << QStringLiteral("Bob: ");
    QTest::newRow("mouse drag") << "mouse" << QStringLiteral("Bob: ");
  }
  void CopyGivesTheTextBack() {
    QFETCH(QString, how);
    QFETCH(QString, copied);
    TShownConversation conversation;
    conversation.View.resize(300, 2000);
    TConversationView& view = conversation.View;
    conversation.Append("Bob: " + QByteArray(1000, 'a'));
    conversation.Append("Ann: \x80\xE9 short");
    QApplication::clipboard()->clear();
    if (how == "keys") {
      QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    } else if (how == "menu") {
      view.SelectAll();
      std::unique_ptr<QMenu> menu(view.CreateContextMenu());
      menu->actions().first()->trigger();
    } else if (how == "arrows") {
      for (int step = 0; step < 4; ++step) QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
      view.Copy();
    } else if (how == "down") {
      QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
      view.Copy();
    } else {
      const QPoint start(1, view.fontMetrics().lineSpacing() / 2);
      QTest::mousePress(view.viewport(), Qt::LeftButton, {}, start);
      QMouseEvent move(QEvent::MouseMove,
                       QPointF(start + QPoint(0, view.fontMetrics().lineSpacing())), QPointF(),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(view.viewport(), &move);
      QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, start);
      view.Copy();
    }
    if (how == "down" || how == "mouse") {
      // One wrapped line down: the whole first line in sight.
      QCOMPARE(QApplication::clipboard()->text(), view.ShownLine(0));
      QVERIFY(view.ShownLine(0).startsWith(copied));
    } else {
      QCOMPARE(QApplication::clipboard()->text(), copied);
    }
    QCOMPARE(view.SelectedText(), QApplication::clipboard()->text());
  }

  // The arrows (with Ctrl by word), Home, End and the page keys move the caret, Shift extending the
  // selection from where it was; without Shift a selection ends at the side the arrow points to.
  void CaretMovesWithTheKeys_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<qint64>("caret");
    QTest::addColumn<QString>("selected");
    const auto row = [](const char* name, const QList<QKeyCombination>& keys, qint64 caret,
                        const QString& selected) {
      QList<int> combined;
      for (const QKeyCombination key : keys) combined += key.toCombined();
      QTest::newRow(name) << combined << caret << selected;
    };
    const QKeyCombination right(Qt::Key_Right);
    const QKeyCombination shiftRight = Qt::SHIFT | Qt::Key_Right;
    row("right", {right}, 1, {});
    row("right and left", {right, QKeyCombination(Qt::Key_Left)}, 0, {});
    row("left at the start", {QKeyCombination(Qt::Key_Left)}, 0, {});
    row("end of the line", {QKeyCombination(Qt::Key_End)}, 10, {});
    row("right over the break", {QKeyCombination(Qt::Key_End), right}, 11, {});
    row("down", {QKeyCombination(Qt::Key_Down)}, 11, {});
    row("page down to the last line", {QKeyCombination(Qt::Key_PageDown)}, 11, {});
    row("end of the text", {Qt::CTRL | Qt::Key_End}, 18, {});
    row("home of the last line", {Qt::CTRL | Qt::Key_End, QKeyCombination(Qt::Key_Home)}, 11, {});
    row("up from the last line", {QKeyCombination(Qt::Key_Down), QKeyCombination(Qt::Key_Up)}, 0,
        {});
    row("right past the end", {Qt::CTRL | Qt::Key_End, right}, 18, {});
    row("shift right twice", {shiftRight, shiftRight}, 2, QStringLiteral("An"));
    row("selection ends at its right", {shiftRight, shiftRight, right}, 2, {});
    row("selection ends at its left", {Qt::SHIFT | Qt::Key_End, QKeyCombination(Qt::Key_Left)}, 0,
        {});
    row("shift down", {Qt::SHIFT | Qt::Key_Down}, 11, QStringLiteral("Ann: hello\n"));
    row("shift home from the end", {Qt::CTRL | Qt::Key_End, Qt::SHIFT | Qt::Key_Home}, 11,
        QStringLiteral("Bob: yo"));
    const QKeyCombination wordRight = Qt::CTRL | Qt::Key_Right;
    const QKeyCombination wordLeft = Qt::CTRL | Qt::Key_Left;
    const QKeyCombination end = Qt::CTRL | Qt::Key_End;
    row("ctrl right to the next word", {wordRight}, 5, {});
    row("ctrl right over the break", {wordRight, wordRight}, 11, {});
    row("ctrl right after the last word", {end, wordLeft, wordRight}, 18, {});
    row("ctrl left to the word's start", {end, wordLeft}, 16, {});
    row("ctrl left over the break", {end, wordLeft, wordLeft, wordLeft}, 5, {});
    row("ctrl left at the start", {wordLeft}, 0, {});
    row("ctrl shift right selects a word", {Qt::CTRL | Qt::SHIFT | Qt::Key_Right}, 5,
        QStringLiteral("Ann: "));
    row("ctrl shift left selects back", {end, Qt::CTRL | Qt::SHIFT | Qt::Key_Left}, 16,
        QStringLiteral("yo"));
  }
  void CaretMovesWithTheKeys() {
    QFETCH(QList<int>, keys);
    QFETCH(qint64, caret);
    QFETCH(QString, selected);
    TShownConversation conversation;
    conversation.Append("Ann: hello");
    conversation.Append("Bob: yo");
    TConversationView& view = conversation.View;
    for (const int key : keys) {
      const QKeyCombination pressed = QKeyCombination::fromCombined(key);
      QTest::keyClick(&view, pressed.key(), pressed.keyboardModifiers());
    }
    QCOMPARE(view.CursorCharacter(), caret);
    QCOMPARE(view.SelectedText(), selected);
  }

  // A page down or up moves the caret a page of lines and the text with it, so that the caret
  // stays where it was in sight.
  void PageKeysMoveTheTextUnderTheCaret() {
    TShownConversation conversation;
    for (int line = 0; line < 200; ++line) conversation.Append("line " + QByteArray::number(line));
    TConversationView& view = conversation.View;
    const qint64 page = view.verticalScrollBar()->pageStep();
    const auto caretLine = [&view] {
      const TConversationView::TCharacters line = view.LineOfCharacter(view.CursorCharacter());
      return view.CharactersBetween(line.Start, line.End);
    };
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    for (int step = 0; step < 3; ++step) QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_PageDown);
    QCOMPARE(view.TopLine(), page);
    QCOMPARE(caretLine(), QStringLiteral("line %1\n").arg(page + 3));
    QVERIFY(!view.HasSelection());
    QTest::keyClick(&view, Qt::Key_PageUp);
    QCOMPARE(view.TopLine(), 0);
    QCOMPARE(caretLine(), QStringLiteral("line 3\n"));
  }

  // The caret shows while the view has the focus, and only then: a line of blanks draws
  // nothing else.
  void CaretShowsWithTheFocus() {
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    TShownConversation conversation;
    TConversationView& view = conversation.View;
    view.SetColours(255, 65280);
    conversation.Append("     ");
    const auto caretShown = [&] {
      const QImage shown = view.viewport()->grab().toImage();
      for (int x = 0; x < shown.width(); ++x) {
        for (int y = 0; y < view.fontMetrics().lineSpacing(); ++y) {
          if (shown.pixelColor(x, y) != QColor(0, 255, 0)) return true;
        }
      }
      return false;
    };
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    view.setFocus();
    QTRY_VERIFY(view.hasFocus());
    QVERIFY(caretShown());
    view.clearFocus();
    QVERIFY(!caretShown());
    view.setFocus();
    QTRY_VERIFY(view.hasFocus());
    QVERIFY(caretShown());
  }

  // A frame that redraws part of the view (a blink of the caret redraws its own place) draws
  // there what a whole frame does: lines cut by its edge, the selection, the caret; and the
  // lines it leaves out are drawn as before by the next whole frame.
  void PartOfAFrameDrawsAsTheWhole_data() {
    QTest::addColumn<QRect>("part");
    QTest::addColumn<bool>("holdsCaret");
    QTest::newRow("the caret's place") << QRect(0, 0, 3, 0) << true;
    QTest::newRow("a band cutting lines") << QRect(0, 37, 400, 29) << false;
    QTest::newRow("the bottom edge") << QRect(40, 150, 100, 50) << false;
  }
  void PartOfAFrameDrawsAsTheWhole() {
    QFETCH(QRect, part);
    QFETCH(bool, holdsCaret);
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    TShownConversation conversation;
    TConversationView& view = conversation.View;
    for (int line = 0; line < 40; ++line) {
      conversation.Append("Ann: line " + QByteArray::number(line) + " of the conversation");
    }
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    view.setFocus();
    QTRY_VERIFY(view.hasFocus());
    // A selection over several lines in sight, the caret at its end.
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
    QVERIFY(FrameDrawn(view));
    const QImage whole = view.viewport()->grab().toImage();
    if (holdsCaret) {
      // The caret's line, found as the one that changes with the focus.
      view.clearFocus();
      const QImage unfocused = view.viewport()->grab().toImage();
      view.setFocus();
      // The caret's place: what changes with the focus.
      QRect changed;
      for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x) {
          if (whole.pixel(x, y) != unfocused.pixel(x, y)) changed |= QRect(x, y, 1, 1);
        }
      }
      QVERIFY(changed.isValid());
      part = changed;
    }
    QImage partly(whole.size(), whole.format());
    partly.fill(Qt::magenta);
    part &= whole.rect();
    // Drawn where it is in the view: render places the part's corner at the offset given.
    view.viewport()->render(&partly, part.topLeft(), QRegion(part));
    for (int y = part.top(); y <= part.bottom(); ++y) {
      for (int x = part.left(); x <= part.right(); ++x) {
        QCOMPARE(partly.pixel(x, y), whole.pixel(x, y));
      }
    }
    QCOMPARE(view.viewport()->grab().toImage(), whole);
  }

  // Nothing is selected: the menu's Copy is off and the clipboard keeps what it held.
  void NothingSelectedCopiesNothing() {
    TShownConversation conversation;
    conversation.Append("Ann: hello");
    QApplication::clipboard()->setText(QStringLiteral("before"));
    std::unique_ptr<QMenu> menu(conversation.View.CreateContextMenu());
    QVERIFY(!menu->actions().first()->isEnabled());
    conversation.View.Copy();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
  }

  // The view draws its text in the palette's Text colour on its Base colour, which
  // SetColours sets.
  void DrawsWithItsColours() {
    TShownConversation conversation;
    conversation.View.SetColours(255, 65280);
    QFont font = conversation.View.font();
    font.setPixelSize(30);
    conversation.View.setFont(font);
    conversation.Append(QByteArray(20, '#'));
    const QImage shown = conversation.View.viewport()->grab().toImage();
    QCOMPARE(shown.pixelColor(shown.width() - 1, shown.height() - 1), QColor(0, 255, 0));
    bool red = false;
    for (int x = 0; x < shown.width() && !red; ++x) {
      for (int y = 0; y < conversation.View.fontMetrics().lineSpacing() && !red; ++y) {
        red = shown.pixelColor(x, y) == QColor(255, 0, 0);
      }
    }
    QVERIFY(red);
  }

  // A larger font makes taller lines, so fewer of them are in sight, and longer lines wrap
  // into more of them.
  void FollowsItsFont() {
    TShownConversation conversation;
    conversation.Append(QByteArray(400, 'x'));
    const qsizetype small = conversation.View.LineCount();
    const int page = conversation.View.verticalScrollBar()->pageStep();
    QFont font = conversation.View.font();
    font.setPointSize(font.pointSize() * 3);
    conversation.View.setFont(font);
    QVERIFY(conversation.View.LineCount() > small);
    QVERIFY(conversation.View.verticalScrollBar()->pageStep() < page);
  }

  // A font's advances are measured when the first line comes: for a short first arrival only
  // its bytes (and printable ASCII) at once, the rest after its frame; for a long one all at
  // once. Either way every byte ends up with its character's own advance, and the lines wrapped
  // before the rest were measured stay as they were.
  void MeasuresEveryByteOfItsFont_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QByteArray>("first");
    const QByteArray shortLine("Ann: \x80\xE9\xFF \x01\xAD\x0C\tx \x96\x97\x85\x9D\r\n");
    const QByteArray longLines = EveryByte(20);
    for (const char* family : {"DejaVu Sans", "DejaVu Sans Mono", "Liberation Serif", "Tahoma"}) {
      for (const int pixels : {9, 12, 17}) {
        for (const bool bold : {false, true}) {
          const QByteArray row =
              QByteArray(family) + " " + QByteArray::number(pixels) + (bold ? " bold" : "");
          QTest::newRow(row + ", short") << QString::fromLatin1(family) << pixels << bold
                                         << QByteArray(shortLine + shortLine.repeated(40));
          QTest::newRow(row + ", long")
              << QString::fromLatin1(family) << pixels << bold << longLines;
        }
      }
    }
  }
  void MeasuresEveryByteOfItsFont() {
    QFETCH(QString, family);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    QFETCH(QByteArray, first);
    TShownConversation conversation;
    TConversationView& view = conversation.View;
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    view.setFont(font);
    const TLineIndex::TAdvances expected = AdvancesIn(view.font());
    conversation.Bytes = first;
    conversation.ShowAdded();
    CompareAdvances(view.Advances(), expected, first);
    const QString wrapped = conversation.AllLines();
    const qint64 lines = view.LineCount();
    QVERIFY(QTest::qWaitFor([&] { return view.Advances() == expected; }));
    CompareAdvances(view.Advances(), expected, EveryByte(1));
    QCOMPARE(conversation.AllLines(), wrapped);
    QCOMPARE(view.LineCount(), lines);
  }

  // A font that comes while some bytes' advances wait is measured anew, from every byte shown.
  void FontChangedBeforeTheRestIsMeasured() {
    TShownConversation conversation;
    TConversationView& view = conversation.View;
    const QByteArray line("Ann: \xE9\x80");
    conversation.Append(line);
    QFont font = view.font();
    font.setPixelSize(font.pixelSize() > 0 ? font.pixelSize() * 2 : 30);
    view.setFont(font);
    CompareAdvances(view.Advances(), AdvancesIn(view.font()), line);
    QVERIFY(QTest::qWaitFor([&] { return view.Advances() == AdvancesIn(view.font()); }));
  }

  // More lines than the scroll bar's int counts: the view shows the newest, Ctrl+Home and
  // Ctrl+End reach both ends, and the bar's ends and middle are the first, last and middle
  // lines, a step of it still one line.
  void ScrollsPastTheBarsRange() {
    const TRepeatedBytes bytes('\r', 2049, "newest\r\n");
    const qint64 lines = bytes.RepeatedSize() + 1;
    QVERIFY(lines > std::numeric_limits<int>::max());
    TConversationView view;
    view.resize(300, 200);
    view.show();
    view.ShowConversation(bytes.Bytes());
    QScrollBar& bar = *view.verticalScrollBar();
    const qint64 lastTop = lines - bar.pageStep();
    QCOMPARE(view.LineCount(), lines);
    QVERIFY(view.AtEnd());
    QCOMPARE(view.TopLine(), lastTop);
    QCOMPARE(view.ShownLine(lines - 1), QStringLiteral("newest"));
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(view.TopLine(), 0);
    QCOMPARE(bar.value(), 0);
    bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(view.TopLine(), 1);
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(view.AtEnd());
    QCOMPARE(view.TopLine(), lastTop);
    bar.triggerAction(QAbstractSlider::SliderSingleStepSub);
    QCOMPARE(view.TopLine(), lastTop - 1);
    QVERIFY(!view.AtEnd());
    bar.setValue(bar.maximum() / 2);
    QVERIFY(qAbs(view.TopLine() - lastTop / 2) <= lastTop / bar.maximum() + 1);
    bar.setValue(bar.maximum());
    QCOMPARE(view.TopLine(), lastTop);
    QCOMPARE(view.ShownLine(view.TopLine() + bar.pageStep() - 1), QStringLiteral("newest"));
  }
};

QTEST_MAIN(TConversationViewTest)
#include "tst_ConversationView.moc"
