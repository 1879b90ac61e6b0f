// The conversation's text without a widget or a font: characters against offsets, the line and
// paragraph of a character, the selection and its part on a line, where the caret's keys take
// the cursor, and an empty conversation, over made-up advances and word bytes.

#include <QtTest>
#include <cctype>

#include "ConversationText.h"

namespace {

using TSpan = TConversationText::TSpan;
using TLine = TConversationText::TLine;

// Every byte a pixel wide.
TLineIndex::TAdvances Advances() {
  TLineIndex::TAdvances advances;
  advances.fill(TLineIndex::AdvanceUnits);
  return advances;
}

// Letters and digits of ASCII only: an accented letter is no part of a word here.
TConversationText::TWordBytes WordBytes() {
  TConversationText::TWordBytes letters{};
  for (int byte = 0; byte < 128; ++byte) letters[byte] = std::isalnum(byte) != 0;
  return letters;
}

// A conversation's bytes, indexed at a width; every line of a conversation ends with CR LF.
struct TShownText {
  TShownText(const QByteArray& bytes, int width) : Bytes(bytes), Text(WordBytes()) {
    Text.SetBytes(&Bytes);
    Text.Lines().SetLayout(Advances(), width);
    Text.Lines().Append();
  }
  QByteArray Bytes;
  TConversationText Text;
};

enum class TKey { Left, Right, Home, End };

}  // namespace

Q_DECLARE_METATYPE(TSpan)
Q_DECLARE_METATYPE(TKey)

namespace QTest {
template <>
char* toString(const TSpan& span) {
  return qstrdup(QByteArray::number(span.Start) + ".." + QByteArray::number(span.End));
}
}  // namespace QTest

class TConversationTextTest : public QObject {
  Q_OBJECT

 private slots:
  // Every break is one character of the text shown, a CR LF too; the conversation's last CR LF
  // is not shown; characters outside the text are brought to its ends.
  void CharactersAgainstOffsets_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<qint64>("count");
    QTest::newRow("one line") << QByteArray("Ann: hi\r\n") << 0LL << 7LL << QByteArray("Ann: hi")
                              << 7LL;
    QTest::newRow("CR LF, CR and LF")
        << QByteArray("a\r\nb\rc\nd\r\n") << 0LL << 7LL << QByteArray("a\nb\nc\nd") << 7LL;
    QTest::newRow("across a CR LF")
        << QByteArray("ab\r\ncd\r\n") << 1LL << 4LL << QByteArray("b\nc") << 5LL;
    QTest::newRow("beyond both ends")
        << QByteArray("ab\r\ncd\r\n") << -5LL << 99LL << QByteArray("ab\ncd") << 5LL;
    QTest::newRow("the wrong way round")
        << QByteArray("ab\r\ncd\r\n") << 4LL << 1LL << QByteArray() << 5LL;
    QTest::newRow("a line without its end yet")
        << QByteArray("ab\r\ncd") << 0LL << 9LL << QByteArray("ab") << 2LL;
  }
  void CharactersAgainstOffsets() {
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(QByteArray, shown);
    QFETCH(qint64, count);
    TShownText text(bytes, 80);
    QCOMPARE(text.Text.CharacterCount(), count);
    QCOMPARE(text.Text.ShownCharacters(from, to), shown);
    // Each character's offset gives the character back.
    for (qint64 character = 0; character <= count; ++character) {
      QCOMPARE(text.Text.CharacterOf(text.Text.OffsetOf(character)), character);
    }
    QCOMPARE(text.Text.OffsetOf(count + 10), text.Text.ShownEnd());
    QCOMPARE(text.Text.OffsetOf(-10), 0);
  }

  // The wrapped line and the paragraph that hold a character, each with the break that ends it
  // but the last paragraph's; the very end belongs to the last line. Width 5: "aa bb cc" wraps
  // as "aa bb " and "cc".
  void LinesAndParagraphsOfCharacters_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("character");
    QTest::addColumn<TSpan>("line");
    QTest::addColumn<TSpan>("paragraph");
    // Characters: "aa bb cc" 0..8, its break 8, "dd" 9..11.
    const QByteArray words = "aa bb cc\r\ndd\r\n";
    QTest::newRow("first line") << words << 1LL << TSpan{0, 6} << TSpan{0, 9};
    QTest::newRow("a wrap's start") << words << 6LL << TSpan{6, 9} << TSpan{0, 9};
    QTest::newRow("a paragraph's break") << words << 8LL << TSpan{6, 9} << TSpan{0, 9};
    QTest::newRow("the last paragraph") << words << 9LL << TSpan{9, 11} << TSpan{9, 11};
    QTest::newRow("the very end") << words << 11LL << TSpan{9, 11} << TSpan{9, 11};
    QTest::newRow("past the end") << words << 50LL << TSpan{9, 11} << TSpan{9, 11};
    QTest::newRow("before the start") << words << -3LL << TSpan{0, 6} << TSpan{0, 9};
    // Characters: "ab" 0..2, LF 2, "cd" 3..5, CR 5, "de" 6..8.
    const QByteArray breaks = "ab\ncd\rde\r\n";
    QTest::newRow("after a lone LF") << breaks << 4LL << TSpan{3, 6} << TSpan{3, 6};
    QTest::newRow("after a lone CR") << breaks << 6LL << TSpan{6, 8} << TSpan{6, 8};
  }
  void LinesAndParagraphsOfCharacters() {
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, character);
    QFETCH(TSpan, line);
    QFETCH(TSpan, paragraph);
    TShownText text(bytes, 5);
    QCOMPARE(text.Text.LineOfCharacter(character), line);
    QCOMPARE(text.Text.ParagraphOfCharacter(character), paragraph);
  }

  // Where each key takes the cursor from a selection (anchor, cursor), with Ctrl (by word or
  // the whole text) or Shift (extending). Width 5: "aa bb cc" wraps as "aa bb " and "cc".
  void KeysMoveTheCursor_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("anchor");
    QTest::addColumn<qint64>("cursor");
    QTest::addColumn<TKey>("key");
    QTest::addColumn<bool>("control");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<qint64>("to");
    const QByteArray words = "aa bb cc\r\ndd\r\n";
    const auto row = [&](const char* name, qint64 anchor, qint64 cursor, TKey key, bool control,
                         bool shift, qint64 to, const QByteArray& bytes) {
      QTest::newRow(name) << bytes << anchor << cursor << key << control << shift << to;
    };
    row("left a byte", 4, 4, TKey::Left, false, false, 3, words);
    row("left over a CR LF", 10, 10, TKey::Left, false, false, 8, words);
    row("left at the start", 0, 0, TKey::Left, false, false, 0, words);
    row("right over a CR LF", 8, 8, TKey::Right, false, false, 10, words);
    row("right at the end", 12, 12, TKey::Right, false, false, 12, words);
    row("right ends a selection at its end", 6, 2, TKey::Right, false, false, 6, words);
    row("left ends a selection at its start", 2, 6, TKey::Left, false, false, 2, words);
    row("shift steps on from the cursor", 2, 6, TKey::Left, false, true, 5, words);
    row("word left from within a word", 4, 4, TKey::Left, true, false, 3, words);
    row("word left from a word's start", 3, 3, TKey::Left, true, false, 0, words);
    row("word left over the break", 10, 10, TKey::Left, true, false, 6, words);
    row("word right to the next word", 1, 1, TKey::Right, true, false, 3, words);
    row("word right over the break", 7, 7, TKey::Right, true, false, 10, words);
    row("word right after the last word", 11, 11, TKey::Right, true, false, 12, words);
    row("a non-letter is no word", 0, 0, TKey::Right, true, false, 3,
        "ab\xe9"
        "cd\r\n");
    row("home of a wrapped line", 7, 7, TKey::Home, false, false, 6, words);
    row("end of a wrapped line", 1, 1, TKey::End, false, false, 6, words);
    row("end of a paragraph's last line", 6, 6, TKey::End, false, false, 8, words);
    row("home of the whole text", 11, 11, TKey::Home, true, false, 0, words);
    row("end of the whole text", 1, 1, TKey::End, true, false, 12, words);
    // A word move reads 4,096 bytes at most.
    row("word left within its reach", 5000, 5000, TKey::Left, true, false, 5000 - 4096,
        QByteArray(6000, 'w') + "\r\n");
    row("word right within its reach", 10, 10, TKey::Right, true, false, 10 + 4096,
        QByteArray(6000, 'w') + "\r\n");
  }
  void KeysMoveTheCursor() {
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, anchor);
    QFETCH(qint64, cursor);
    QFETCH(TKey, key);
    QFETCH(bool, control);
    QFETCH(bool, shift);
    QFETCH(qint64, to);
    TShownText text(bytes, 5);
    text.Text.Select(anchor, cursor);
    switch (key) {
      case TKey::Left:
        QCOMPARE(text.Text.LeftOfCursor(control, shift), to);
        break;
      case TKey::Right:
        QCOMPARE(text.Text.RightOfCursor(control, shift), to);
        break;
      case TKey::Home:
        QCOMPARE(text.Text.LineStartOfCursor(control), to);
        break;
      case TKey::End:
        QCOMPARE(text.Text.LineEndOfCursor(control), to);
        break;
    }
  }

  // A selection is kept within the text shown, either way round; the lines it crosses show
  // their parts of it, and the cursor is on one line: at a wrap the lower, at a paragraph's
  // end its last.
  void SelectionOnTheLines_data() {
    QTest::addColumn<qint64>("anchor");
    QTest::addColumn<qint64>("cursor");
    QTest::addColumn<TSpan>("selected");
    QTest::addColumn<QList<TSpan>>("parts");
    QTest::addColumn<int>("cursorLine");
    // Lines: "aa bb " 0..6, "cc" 6..8, "dd" 10..12.
    QTest::newRow("within a line")
        << 1LL << 4LL << TSpan{1, 4} << QList<TSpan>{{1, 4}, {6, 6}, {10, 10}} << 0;
    QTest::newRow("backwards over a wrap")
        << 7LL << 2LL << TSpan{2, 7} << QList<TSpan>{{2, 6}, {6, 7}, {10, 10}} << 0;
    QTest::newRow("cursor at a wrap")
        << 0LL << 6LL << TSpan{0, 6} << QList<TSpan>{{0, 6}, {6, 6}, {10, 10}} << 1;
    QTest::newRow("cursor at a paragraph's end")
        << 8LL << 8LL << TSpan{8, 8} << QList<TSpan>{{8, 8}, {8, 8}, {10, 10}} << 1;
    QTest::newRow("over the break")
        << 7LL << 11LL << TSpan{7, 11} << QList<TSpan>{{7, 7}, {7, 8}, {10, 11}} << 2;
    QTest::newRow("beyond the text")
        << -4LL << 40LL << TSpan{0, 12} << QList<TSpan>{{0, 6}, {6, 8}, {10, 12}} << 2;
  }
  void SelectionOnTheLines() {
    QFETCH(qint64, anchor);
    QFETCH(qint64, cursor);
    QFETCH(TSpan, selected);
    QFETCH(QList<TSpan>, parts);
    QFETCH(int, cursorLine);
    TShownText text("aa bb cc\r\ndd\r\n", 5);
    const TConversationText::TSelection before = text.Text.Select(anchor, cursor);
    QCOMPARE(before.Span(), TSpan({0, 0}));
    QCOMPARE(text.Text.Selection().Span(), selected);
    QCOMPARE(text.Text.HasSelection(), selected.End > selected.Start);
    QCOMPARE(text.Text.SelectedCharacters(),
             TSpan({text.Text.CharacterOf(selected.Start), text.Text.CharacterOf(selected.End)}));
    QList<TSpan> shownParts;
    QList<int> holding;
    int number = 0;
    for (TLine line = text.Text.LineAt(0); line.Start >= 0; line = text.Text.NextLine(line)) {
      shownParts += text.Text.SelectedPart(line);
      if (text.Text.HoldsCursor(line)) holding += number;
      ++number;
    }
    QCOMPARE(shownParts, parts);
    QCOMPARE(holding, QList<int>{cursorLine});
  }

  // Selecting by characters counts a CR LF as one.
  void SelectsByCharacters() {
    TShownText text("ab\r\ncd\r\n", 80);
    text.Text.SelectCharacters(4, 1);
    QCOMPARE(text.Text.Selection().Span(), TSpan({1, 5}));
    QCOMPARE(text.Text.CursorCharacter(), 1);
    QCOMPARE(text.Text.SelectedCharacters(), TSpan({1, 4}));
  }

  // With no line yet (no bytes, or a line without its end), the text is one empty line at 0
  // with no character: every question has its answer, and the cursor stays at 0.
  void AnEmptyConversationAnswers_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("no bytes") << QByteArray();
    QTest::newRow("no line ended yet") << QByteArray("Ann: typing");
  }
  void AnEmptyConversationAnswers() {
    QFETCH(QByteArray, bytes);
    TShownText text(bytes, 5);
    TConversationText& empty = text.Text;
    QCOMPARE(empty.Lines().LineCount(), 0);
    const TLine line = empty.LineAt(3);
    QCOMPARE(TSpan({line.Start, line.End}), TSpan({0, 0}));
    QCOMPARE(line.ParagraphEnd, 0);
    QCOMPARE(empty.NextLine(line).Start, -1);
    QCOMPARE(empty.LineHolding(7).Start, 0);
    QCOMPARE(empty.CharacterCount(), 0);
    QCOMPARE(empty.ShownCharacters(0, 5), QByteArray());
    QCOMPARE(empty.LineOfCharacter(2), TSpan({0, 0}));
    QCOMPARE(empty.ParagraphOfCharacter(2), TSpan({0, 0}));
    empty.Select(2, 9);
    QCOMPARE(empty.Selection().Span(), TSpan({0, 0}));
    QVERIFY(empty.HoldsCursor(line));
    for (const bool control : {false, true}) {
      QCOMPARE(empty.LeftOfCursor(control, false), 0);
      QCOMPARE(empty.RightOfCursor(control, false), 0);
      QCOMPARE(empty.LineStartOfCursor(control), 0);
      QCOMPARE(empty.LineEndOfCursor(control), 0);
    }
  }
};

QTEST_GUILESS_MAIN(TConversationTextTest)
#include "tst_ConversationText.moc"
