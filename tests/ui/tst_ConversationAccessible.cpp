// The conversation view as assistive technology reads it through Qt's accessibility API: its
// role and states, its text by character, word, line and the rest, the caret and the
// selection both ways, where characters are drawn, and the events that tell of arrivals and of
// the caret's moves.

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyleHints>
#include <QtTest>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "AccessibleRoles.h"
#include "ConversationView.h"
#include "FontPicker.h"
#include "WindowsInFolder.h"

namespace {

// A view over its own conversation bytes, as the messaging core keeps them: each text ended by
// CR LF.
struct TReadConversation {
  explicit TReadConversation(const QByteArrayList& texts = {}, int width = 300) {
    View.setAccessibleName(QStringLiteral("Conversation"));
    View.resize(width, 200);
    View.show();
    View.ShowConversation(Bytes);
    for (const QByteArray& text : texts) Bytes += text + "\r\n";
    View.ShowAppended();
  }
  void Append(const QByteArray& text) {
    Bytes += text + "\r\n";
    View.ShowAppended();
  }
  QAccessibleInterface& Accessible() { return *QAccessible::queryAccessibleInterface(&View); }
  QAccessibleTextInterface& Text() { return *Accessible().textInterface(); }

  QByteArray Bytes;
  TConversationView View;
};

// The text at, before or after an offset, by the boundary given, as the tables name them.
QString AskAround(QAccessibleTextInterface& text, const QString& which, int offset, int boundary,
                  int* start, int* end) {
  const auto type = QAccessible::TextBoundaryType(boundary);
  if (which == "at") return text.textAtOffset(offset, type, start, end);
  if (which == "before") return text.textBeforeOffset(offset, type, start, end);
  return text.textAfterOffset(offset, type, start, end);
}

// What the update handler heard: the events' kinds and what they carried.
struct TTold {
  QAccessible::Event Type;
  QObject* Object;
  int Position;
  QString Text;
};
std::vector<TTold> Heard;

void Hear(QAccessibleEvent* event) {
  TTold told{event->type(), event->object(), -1, {}};
  if (event->type() == QAccessible::TextInserted) {
    const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
    told.Position = inserted->changePosition();
    told.Text = inserted->textInserted();
  } else if (event->type() == QAccessible::TextCaretMoved) {
    told.Position = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
  } else if (event->type() == QAccessible::TextSelectionChanged) {
    const auto* selected = static_cast<QAccessibleTextSelectionEvent*>(event);
    told.Position = selected->selectionStart();
    told.Text = QString::number(selected->selectionEnd());
  }
  Heard.push_back(told);
}

std::vector<TTold> HeardOf(QAccessible::Event type, const QObject* object) {
  std::vector<TTold> of;
  for (const TTold& told : Heard) {
    if (told.Type == type && told.Object == object) of.push_back(told);
  }
  return of;
}

// The lines as a screen reader walks them: the first, then each after the one before, until
// there is none.
QStringList WalkLines(QAccessibleTextInterface& text) {
  int start = 0;
  int end = 0;
  QStringList lines{text.textAtOffset(0, QAccessible::LineBoundary, &start, &end)};
  for (int from = start;; from = start) {
    const QString next = text.textAfterOffset(from, QAccessible::LineBoundary, &start, &end);
    if (start <= from) return lines;
    lines += next;
  }
}

// Ends the test run, naming the question, when a question is not answered within its wait: a
// question that never returns would otherwise hold the test until ctest kills it, unnamed.
class TQuestionWatch {
 public:
  TQuestionWatch()
      : Watch([this] {
          std::unique_lock lock(Mutex);
          while (!Done) {
            const std::uint64_t asked = Asked;
            if (!Changed.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return Done || Asked != asked || !Pending; })) {
              qFatal("no answer within 10 s to: %s", qPrintable(Question));
            }
            Changed.wait(lock, [&] { return Done || Pending; });
          }
        }) {}
  ~TQuestionWatch() {
    {
      const std::lock_guard lock(Mutex);
      Done = true;
    }
    Changed.notify_all();
    Watch.join();
  }
  template <class TAsk>
  void Ask(const QString& question, TAsk ask) {
    {
      const std::lock_guard lock(Mutex);
      Question = question;
      ++Asked;
      Pending = true;
    }
    Changed.notify_all();
    ask();
    {
      const std::lock_guard lock(Mutex);
      Pending = false;
    }
    Changed.notify_all();
  }

 private:
  std::mutex Mutex;
  std::condition_variable Changed;
  QString Question;
  std::uint64_t Asked = 0;
  bool Pending = false;
  bool Done = false;
  std::thread Watch;
};

// Every question of the text interface about items, by every boundary, at the start, in the
// middle, at the end, past it and at -1; each answer within the text or none.
void AskEverything(QAccessibleInterface& object, TQuestionWatch& watch) {
  QAccessibleTextInterface& text = *object.textInterface();
  const int count = text.characterCount();
  const QString name = object.text(QAccessible::Name);
  const QList<QAccessible::TextBoundaryType> boundaries{
      QAccessible::CharBoundary,      QAccessible::WordBoundary, QAccessible::SentenceBoundary,
      QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary};
  for (const int offset : {0, count / 2, count, count + 1, -1}) {
    for (const QAccessible::TextBoundaryType boundary : boundaries) {
      for (const char* which : {"at", "before", "after"}) {
        const QString question = QStringLiteral("%1 (%2 characters): text %3 %4 by boundary %5")
                                     .arg(name)
                                     .arg(count)
                                     .arg(QLatin1String(which))
                                     .arg(offset)
                                     .arg(int(boundary));
        int start = -2;
        int end = -2;
        QString told;
        watch.Ask(question, [&] {
          if (which == QLatin1String("at")) {
            told = text.textAtOffset(offset, boundary, &start, &end);
          } else if (which == QLatin1String("before")) {
            told = text.textBeforeOffset(offset, boundary, &start, &end);
          } else {
            told = text.textAfterOffset(offset, boundary, &start, &end);
          }
        });
        const bool none = start == -1 && end == -1 && told.isEmpty();
        const bool within = 0 <= start && start <= end && end <= count &&
                            told == text.text(start, end) && told.size() == end - start;
        QVERIFY2(
            none || within,
            qPrintable(question + QStringLiteral(": %1, %2 \"%3\"").arg(start).arg(end).arg(told)));
      }
    }
  }
}

// The objects under an accessible object, itself first, that have a text interface.
void CollectTexts(QAccessibleInterface* object, QList<QAccessibleInterface*>& texts) {
  if (!object) return;
  if (object->textInterface()) texts += object;
  for (int child = 0; child < object->childCount(); ++child) {
    CollectTexts(object->child(child), texts);
  }
}

}  // namespace

class TConversationAccessibleTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The accessibility bus starts when asked for, as a screen reader asks for it; the bridge
    // comes on once it has reached it.
    // A runtime folder of its own for the accessibility bus: without one its socket is the
    // same path for every session of the user, and sessions side by side take it from each
    // other.
    QVERIFY(Runtime.isValid());
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusMessage environment = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"));
    environment << QVariant::fromValue(
        QMap<QString, QString>{{QStringLiteral("XDG_RUNTIME_DIR"), Runtime.path()}});
    const QDBusMessage updated = QDBusConnection::sessionBus().call(environment);
    QVERIFY2(updated.type() == QDBusMessage::ReplyMessage, qPrintable(updated.errorMessage()));
    QDBusConnectionInterface& bus = *QDBusConnection::sessionBus().interface();
    QVERIFY2(bus.startService(QStringLiteral("org.a11y.Bus")).isValid(),
             "no accessibility bus: install the package at-spi2-core (make test does)");
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 30000);
    QAccessible::installUpdateHandler(Hear);
    // A steady caret: a blink would make what a frame shows depend on time.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
  }
  void init() { Heard.clear(); }

  // The line edits answer as the conversation does, from the text they hold; words and
  // sentences at the very end are the last ones (Qt's own interface never answered those).
  void LineEditTellsTheTextAround_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("boundary");
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("told");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    const auto row = [](const char* name, const QString& shown, int offset,
                        QAccessible::TextBoundaryType boundary, const char* which,
                        const QString& told, int start, int end) {
      QTest::newRow(name) << shown << offset << int(boundary) << QString::fromLatin1(which) << told
                          << start << end;
    };
    const QString host = QStringLiteral("127.0.0.1");
    const QString words = QStringLiteral("Hi there. How are you");
    const auto c = QAccessible::CharBoundary;
    const auto w = QAccessible::WordBoundary;
    const auto s = QAccessible::SentenceBoundary;
    const auto l = QAccessible::LineBoundary;
    const auto p = QAccessible::ParagraphBoundary;
    row("word at the very end", words, 21, w, "at", "you", 18, 21);
    row("word at -1", words, -1, w, "at", "you", 18, 21);
    row("no word after the last", words, 21, w, "after", "", -1, -1);
    row("word before the end", words, 21, w, "before", " ", 17, 18);
    row("sentence at the very end", words, 21, s, "at", "How are you", 10, 21);
    row("sentence before", words, 12, s, "before", "Hi there. ", 0, 10);
    row("character at the very end", host, 9, c, "at", "", 9, 9);
    row("character past the end", host, 10, c, "at", "", -1, -1);
    row("the line is the text", host, 9, l, "at", host, 0, 9);
    row("no line after the one", host, 0, l, "after", "", -1, -1);
    row("no paragraph before the one", host, 4, p, "before", "", -1, -1);
    row("empty line edit", QString(), 0, w, "at", "", 0, 0);
    row("empty: past the end", QString(), 1, w, "at", "", -1, -1);
  }
  void LineEditTellsTheTextAround() {
    QFETCH(QString, shown);
    QFETCH(int, offset);
    QFETCH(int, boundary);
    QFETCH(QString, which);
    QFETCH(QString, told);
    QFETCH(int, start);
    QFETCH(int, end);
    InstallAccessibleRoles();
    QLineEdit line(shown);
    line.show();
    QAccessibleTextInterface& text = *QAccessible::queryAccessibleInterface(&line)->textInterface();
    int foundStart = -2;
    int foundEnd = -2;
    QCOMPARE(AskAround(text, which, offset, boundary, &foundStart, &foundEnd), told);
    QCOMPARE(foundStart, start);
    QCOMPARE(foundEnd, end);
  }

  // Every text object of every window (input lines, spin boxes, the conversation, the
  // dialogs' fields, the font dialog's) answers every question promptly, with text in it and
  // empty.
  void EveryTextObjectAnswersEveryQuestion_data() {
    QTest::addColumn<bool>("filled");
    QTest::newRow("filled") << true;
    QTest::newRow("empty") << false;
  }
  void EveryTextObjectAnswersEveryQuestion() {
    QFETCH(bool, filled);
    // The conversation the view shows, kept as long as the windows are.
    QByteArray conversation;
    TWindowsInFolder windows(0);
    TFontPicker picker(windows.Settings);
    QList<QWidget*> shown{windows.Form, windows.Settings, &windows.Windows->FormConnect(),
                          &windows.Windows->FormAbout(), &picker};
    for (QWidget* window : shown) {
      window->show();
      for (QLineEdit* line : window->findChildren<QLineEdit*>()) {
        line->setText(filled ? QStringLiteral("Hi there. How are you 42") : QString());
      }
    }
    if (filled) {
      for (int line = 0; line < 50; ++line) {
        conversation += "Bob: line " + QByteArray::number(line) + ". Ok\r\n";
      }
      Memo2Of(*windows.Form)->ShowConversation(conversation);
    }
    QList<QAccessibleInterface*> texts;
    for (QWidget* window : shown)
      CollectTexts(QAccessible::queryAccessibleInterface(window), texts);
    // The input line, the conversation, the settings' two fields and two spin boxes, the
    // Connect-to dialog's host and the font dialog's three fields.
    QVERIFY2(texts.size() >= 10, qPrintable(QString::number(texts.size())));
    TQuestionWatch watch;
    for (QAccessibleInterface* text : texts) {
      AskEverything(*text, watch);
      if (QTest::currentTestFailed()) return;
    }
  }

  // A read-only multi-line text named like the view, with the text interface and no value of
  // its own (the text is read in parts).
  void IsReadOnlyMultiLineText() {
    TReadConversation conversation({"Ann: hello"});
    QAccessibleInterface& accessible = conversation.Accessible();
    QCOMPARE(accessible.role(), QAccessible::EditableText);
    QCOMPARE(accessible.text(QAccessible::Name), QStringLiteral("Conversation"));
    QVERIFY(accessible.state().readOnly);
    QVERIFY(accessible.state().multiLine);
    QVERIFY(accessible.state().focusable);
    QVERIFY(!accessible.state().editable);
    QVERIFY(accessible.text(QAccessible::Value).isEmpty());
    QVERIFY(accessible.textInterface());
    QVERIFY(!accessible.editableTextInterface());
  }

  // The text at, before and after an offset, by each kind of boundary; offsets outside the
  // text and items past either end give nothing (-1, -1).
  void TellsTheTextAround_data() {
    QTest::addColumn<QByteArrayList>("texts");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("boundary");
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("told");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    const auto row = [](const char* name, const QByteArrayList& texts, int offset,
                        QAccessible::TextBoundaryType boundary, const char* which,
                        const QString& told, int start, int end) {
      QTest::newRow(name) << texts << offset << int(boundary) << QString::fromLatin1(which) << told
                          << start << end;
    };
    const QByteArrayList two{"Ann: hi", "Bob: yo"};
    const auto c = QAccessible::CharBoundary;
    const auto w = QAccessible::WordBoundary;
    const auto l = QAccessible::LineBoundary;
    const auto p = QAccessible::ParagraphBoundary;
    const auto s = QAccessible::SentenceBoundary;
    const auto n = QAccessible::NoBoundary;
    row("first character", two, 0, c, "at", "A", 0, 1);
    row("the break is one character", two, 7, c, "at", "\n", 7, 8);
    row("after the break", two, 7, c, "after", "B", 8, 9);
    row("before the break", two, 8, c, "before", "\n", 7, 8);
    row("character at the very end", two, 15, c, "at", "", 15, 15);
    row("character before the very end", two, 15, c, "before", "o", 14, 15);
    row("no character after the last", two, 14, c, "after", "", -1, -1);
    row("no character before the first", two, 0, c, "before", "", -1, -1);
    row("-1 is the end", two, -1, c, "before", "o", 14, 15);
    row("past the end", two, 16, c, "at", "", -1, -1);
    row("before the start", two, -2, c, "at", "", -1, -1);
    row("code page", {"\x80\xE9\xFF"}, 1, c, "at", QStringLiteral("\u00e9"), 1, 2);
    row("CR LF inside a text", {"a\r\nb"}, 2, c, "at", "b", 2, 3);
    row("CR inside a text", {"a\rb"}, 2, c, "at", "b", 2, 3);
    row("LF inside a text", {"a\nb"}, 2, c, "at", "b", 2, 3);
    row("word", {"hello world"}, 2, w, "at", "hello", 0, 5);
    row("blank between words", {"hello world"}, 5, w, "at", " ", 5, 6);
    row("word after a word", {"hello world"}, 0, w, "after", " ", 5, 6);
    row("word before a word", {"hello world"}, 6, w, "before", " ", 5, 6);
    row("word at the very end", {"hello world"}, 11, w, "at", "world", 6, 11);
    row("no word after the last", {"hello world"}, 8, w, "after", "", -1, -1);
    row("word on the next line", {"hi", "you"}, 3, w, "at", "you", 3, 6);
    row("the break between words", {"hi", "you"}, 3, w, "before", "\n", 2, 3);
    row("line with its break", two, 3, l, "at", "Ann: hi\n", 0, 8);
    row("the break belongs to its line", two, 7, l, "at", "Ann: hi\n", 0, 8);
    row("last line", two, 8, l, "at", "Bob: yo", 8, 15);
    row("line at the very end", two, 15, l, "at", "Bob: yo", 8, 15);
    row("line after", two, 2, l, "after", "Bob: yo", 8, 15);
    row("line before", two, 10, l, "before", "Ann: hi\n", 0, 8);
    row("no line after the last", two, 9, l, "after", "", -1, -1);
    row("no line before the first", two, 3, l, "before", "", -1, -1);
    row("CR LF, CR and LF each end a line", {"x\r\ny\rz\nw"}, 4, l, "at", "z\n", 4, 6);
    row("empty line after a last break", {"a\n"}, 0, l, "after", "", 2, 2);
    row("empty line at the very end", {"a\n"}, 2, l, "at", "", 2, 2);
    row("paragraph", {"one two", "three"}, 5, p, "at", "one two\n", 0, 8);
    row("empty paragraph", {"a", "", "b"}, 2, p, "at", "\n", 2, 3);
    row("paragraph after", {"a", "", "b"}, 2, p, "after", "b", 3, 4);
    row("sentence", {"Hi there. How are you?"}, 12, s, "at", "How are you?", 10, 22);
    row("sentence before", {"Hi there. How are you?"}, 12, s, "before", "Hi there. ", 0, 10);
    row("the whole text", two, 3, n, "at", "Ann: hi\nBob: yo", 0, 15);
    row("empty: character", {}, 0, c, "at", "", 0, 0);
    row("empty: word", {}, 0, w, "at", "", 0, 0);
    row("empty: line", {}, 0, l, "at", "", 0, 0);
    row("empty: nothing before", {}, 0, l, "before", "", -1, -1);
    row("empty: nothing after", {}, 0, l, "after", "", -1, -1);
    row("empty: past the end", {}, 1, c, "at", "", -1, -1);
  }
  void TellsTheTextAround() {
    QFETCH(QByteArrayList, texts);
    QFETCH(int, offset);
    QFETCH(int, boundary);
    QFETCH(QString, which);
    QFETCH(QString, told);
    QFETCH(int, start);
    QFETCH(int, end);
    TReadConversation conversation(texts);
    QAccessibleTextInterface& text = conversation.Text();
    int foundStart = -2;
    int foundEnd = -2;
    QCOMPARE(AskAround(text, which, offset, boundary, &foundStart, &foundEnd), told);
    QCOMPARE(foundStart, start);
    QCOMPARE(foundEnd, end);
  }

  // The whole text as shown, its count, and any part of it.
  void TellsTheText_data() {
    QTest::addColumn<QByteArrayList>("texts");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << QByteArrayList{} << QString();
    QTest::newRow("one empty line") << QByteArrayList{""} << QString();
    QTest::newRow("two lines") << QByteArrayList{"Ann: hi", "Bob: yo"}
                               << QStringLiteral("Ann: hi\nBob: yo");
    QTest::newRow("CR LF, CR, LF")
        << QByteArrayList{"a\r\nb\rc\nd", "e"} << QStringLiteral("a\nb\nc\nd\ne");
    QTest::newRow("CR before the line's CR LF")
        << QByteArrayList{"a\r", "b"} << QStringLiteral("a\n\nb");
    QTest::newRow("code page") << QByteArrayList{"caf\xE9 \x80"}
                               << QStringLiteral("caf\u00e9 \u20ac");
  }
  void TellsTheText() {
    QFETCH(QByteArrayList, texts);
    QFETCH(QString, shown);
    TReadConversation conversation(texts);
    QAccessibleTextInterface& text = conversation.Text();
    QCOMPARE(text.characterCount(), shown.size());
    QCOMPARE(text.text(0, -1), shown);
    for (int from = 0; from <= shown.size(); ++from) {
      for (int to = from; to <= shown.size(); ++to) {
        QCOMPARE(text.text(from, to), shown.mid(from, to - from));
      }
    }
    QCOMPARE(text.text(3, 1), QString());
  }

  // Lines read one after another are the view's wrapped lines, each with the break that ends
  // it, and make up the whole text: a long line wrapped in a narrow view, every kind of break.
  void LinesAreTheWrappedLines_data() {
    QTest::addColumn<QByteArrayList>("texts");
    QByteArray words;
    for (int word = 0; word < 60; ++word) words += "word" + QByteArray::number(word) + ' ';
    QTest::newRow("a long line of words") << QByteArrayList{"Ann: " + words, "Bob: end"};
    QTest::newRow("a long run without blanks") << QByteArrayList{QByteArray(700, 'x'), "y"};
    QTest::newRow("every kind of break") << QByteArrayList{"a\r\n\r\nb\r\rc\n\nd", ""};
  }
  void LinesAreTheWrappedLines() {
    QFETCH(QByteArrayList, texts);
    TReadConversation conversation(texts, 160);
    QAccessibleTextInterface& text = conversation.Text();
    const QStringList lines = WalkLines(text);
    QCOMPARE(lines.join(QString()), text.text(0, -1));
    QCOMPARE(lines.size(), conversation.View.LineCount());
    QVERIFY(lines.size() > texts.size());
    for (qsizetype line = 0; line < lines.size(); ++line) {
      QString shown = lines[line];
      if (shown.endsWith('\n')) shown.chop(1);
      QCOMPARE(shown, conversation.View.ShownLine(line));
    }
  }

  // An arrival tells its text as shown where it went, the break before it included; a burst
  // taken at once is one event.
  void ArrivalIsTold() {
    TReadConversation conversation;
    conversation.Append("Ann: hi");
    conversation.Append("Bob: \x80\r\nmore");
    conversation.Bytes += "one\r\ntwo\r\n";
    conversation.View.ShowAppended();
    const std::vector<TTold> told = HeardOf(QAccessible::TextInserted, &conversation.View);
    QCOMPARE(told.size(), size_t(3));
    QCOMPARE(told[0].Position, 0);
    QCOMPARE(told[0].Text, QStringLiteral("Ann: hi"));
    QCOMPARE(told[1].Position, 7);
    QCOMPARE(told[1].Text, QStringLiteral("\nBob: \u20ac\nmore"));
    QCOMPARE(told[2].Position, 19);
    QCOMPARE(told[2].Text, QStringLiteral("\none\ntwo"));
    QCOMPARE(conversation.Text().text(0, -1),
             QStringLiteral("Ann: hi\nBob: \u20ac\nmore\none\ntwo"));
  }

  // The caret and the selection as the user moves them are what the interface reads, and
  // each move is told; set through the interface, they are the view's.
  void CaretAndSelectionBothWays() {
    TReadConversation conversation({"Ann: hello", "Bob: yo"});
    TConversationView& view = conversation.View;
    QAccessibleTextInterface& text = conversation.Text();
    QCOMPARE(text.cursorPosition(), 0);
    QCOMPARE(text.selectionCount(), 0);
    QTest::keyClick(&view, Qt::Key_Right);
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(text.cursorPosition(), 3);
    int start = -2;
    int end = -2;
    QCOMPARE(text.selectionCount(), 1);
    text.selection(0, &start, &end);
    QCOMPARE(QPair(start, end), QPair(1, 3));
    const std::vector<TTold> moved = HeardOf(QAccessible::TextCaretMoved, &view);
    QCOMPARE(moved.size(), size_t(3));
    QCOMPARE(moved.back().Position, 3);
    const std::vector<TTold> selected = HeardOf(QAccessible::TextSelectionChanged, &view);
    QCOMPARE(selected.size(), size_t(2));
    QCOMPARE(selected.back().Position, 1);
    QCOMPARE(selected.back().Text, QStringLiteral("3"));

    text.setSelection(0, 9, 13);
    QCOMPARE(view.SelectedText(), QStringLiteral("o\nBo"));
    text.removeSelection(0);
    QVERIFY(!view.HasSelection());
    text.addSelection(0, 3);
    QCOMPARE(view.SelectedText(), QStringLiteral("Ann"));
    text.setCursorPosition(15);
    QCOMPARE(text.cursorPosition(), 15);
    QCOMPARE(view.CursorCharacter(), 15);
    QVERIFY(!view.HasSelection());
    text.selection(0, &start, &end);
    QCOMPARE(QPair(start, end), QPair(-1, -1));
    text.setCursorPosition(1000);
    QCOMPARE(text.cursorPosition(), text.characterCount());
  }

  // Characters in sight are where they are drawn, and a point gives the character there back;
  // one scrolled out of sight has no place until it is scrolled to.
  void CharactersHaveTheirPlaces() {
    QByteArrayList texts;
    for (int line = 0; line < 100; ++line) texts += "line " + QByteArray::number(line);
    TReadConversation conversation(texts);
    TConversationView& view = conversation.View;
    QVERIFY(QTest::qWaitFor([&] { return !view.Refreshing(); }));
    QAccessibleTextInterface& text = conversation.Text();
    const int last = text.characterCount() - 1;
    const QRect shown = text.characterRect(last);
    const QRect viewport(view.viewport()->mapToGlobal(QPoint()), view.viewport()->size());
    QVERIFY2(viewport.contains(shown),
             qPrintable(QStringLiteral("%1,%2").arg(shown.x()).arg(shown.y())));
    QCOMPARE(text.offsetAtPoint(QPoint(shown.left() + 1, shown.center().y())), last);
    QCOMPARE(text.offsetAtPoint(viewport.bottomRight() + QPoint(10, 10)), -1);
    QVERIFY(text.characterRect(0).isEmpty());
    text.scrollToSubstring(0, 4);
    QCOMPARE(view.TopLine(), 0);
    const QRect first = text.characterRect(0);
    QVERIFY(viewport.contains(first));
    QVERIFY(text.characterRect(1).left() > first.left());
    QCOMPARE(text.offsetAtPoint(QPoint(first.left() + 1, first.center().y())), 0);
  }

 private:
  QTemporaryDir Runtime;
};

QTEST_MAIN(TConversationAccessibleTest)
#include "tst_ConversationAccessible.moc"
