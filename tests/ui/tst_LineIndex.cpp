// The line index without a font: where lines break and wrap for a table of advances, how
// estimated counts become exact, a change of width, line and character offsets, and a
// conversation of more lines than 32 bits count.

#include <malloc.h>

#include <QtTest>

#include "LineIndex.h"
#include "RepeatedBytes.h"

namespace {

constexpr qint64 Pixel = TLineIndex::AdvanceUnits;

// Every byte a pixel wide, and W two.
TLineIndex::TAdvances Advances() {
  TLineIndex::TAdvances advances;
  advances.fill(Pixel);
  advances['W'] = 2 * Pixel;
  return advances;
}

// A typical byte far wider than a dot: estimates of dots are far too high.
TLineIndex::TAdvances WideTypicalByte() {
  TLineIndex::TAdvances advances = Advances();
  advances['W'] = 100 * Pixel;
  return advances;
}

// Paragraphs of so many dots each.
QByteArray Dots(int paragraphs, int length) {
  return (QByteArray(length, '.') + "\r\n").repeated(paragraphs);
}

// Bytes and their index at a width.
struct TIndexed {
  TIndexed(const QByteArray& bytes, int width, const TLineIndex::TAdvances& advances = Advances())
      : Bytes(bytes) {
    Index.SetBytes(&Bytes);
    Index.SetLayout(advances, width);
    Index.Append();
  }
  QByteArray Bytes;
  TLineIndex Index;
};

// Every line, with every chunk wrapped first, so that the count is exact.
QByteArrayList AllLines(TLineIndex& index, const QByteArray& bytes) {
  for (qint64 wrapped = -1; wrapped != index.LineCount();) {
    wrapped = index.LineCount();
    index.WrapLines(0, wrapped);
  }
  QByteArrayList lines;
  for (TLineIndex::TLine at = index.LineAt(0); at.Start >= 0; at = index.NextLine(at)) {
    lines += bytes.mid(at.Start, at.End - at.Start);
  }
  return lines;
}

// The first byte of every line, with every chunk wrapped first.
QList<qint64> LineStarts(TLineIndex& index) {
  for (qint64 wrapped = -1; wrapped != index.LineCount();) {
    wrapped = index.LineCount();
    index.WrapLines(0, wrapped);
  }
  QList<qint64> starts;
  for (TLineIndex::TLine at = index.LineAt(0); at.Start >= 0; at = index.NextLine(at)) {
    starts += at.Start;
  }
  return starts;
}

// Chat lines of every kind of break, empty ones among them.
QByteArray ChatWithEveryBreak(int lines) {
  QByteArray chat;
  for (int line = 0; line < lines; ++line) {
    chat += "Ann: " + QByteArray("word ").repeated(line % 29) + QByteArray(line % 7, 'W');
    chat += line % 11 == 0 ? "\r\n\r\n" : line % 13 == 0 ? "\n" : line % 17 == 0 ? "\r" : "\r\n";
  }
  return chat;
}

// The places of a text's breaks, byte by byte: each break's offset shifted left once, plus one
// for a CR that an LF follows in the text (the LF is not listed).
QList<quint32> PlacesOfBreaks(const QByteArray& text) {
  QList<quint32> places;
  for (qsizetype at = 0; at < text.size(); ++at) {
    if (text[at] != '\r' && text[at] != '\n') continue;
    const bool crLf = text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n';
    places += (quint32(at) << 1) + quint32(crLf);
    at += qsizetype(crLf);
  }
  return places;
}

// A text cut into arrivals of so many bytes.
QByteArrayList Pieces(const QByteArray& text, qsizetype piece) {
  QByteArrayList pieces;
  for (qsizetype at = 0; at < text.size(); at += piece) pieces += text.mid(at, piece);
  return pieces;
}

qint64 HeapInUse() {
  return static_cast<qint64>(mallinfo2().uordblks);
}

}  // namespace

class TLineIndexTest : public QObject {
  Q_OBJECT

 private slots:
  // Greedy wrapping at the last blank that fits, anywhere in a run without one, blanks
  // hanging past the edge; CR LF, CR and LF each end a paragraph.
  void WrapsAndBreaks_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::newRow("fits") << QByteArray("abc\r\n") << 5 << QByteArrayList{"abc"};
    QTest::newRow("exactly the width") << QByteArray("abcde\r\n") << 5 << QByteArrayList{"abcde"};
    QTest::newRow("at the last blank")
        << QByteArray("aa bb cc\r\n") << 5 << QByteArrayList{"aa bb ", "cc"};
    QTest::newRow("groups of eight at the last blank")
        << QByteArray("aaaa bbbb cccc dddd eeee\r\n") << 12
        << QByteArrayList{"aaaa bbbb ", "cccc dddd ", "eeee"};
    QTest::newRow("run without a blank")
        << QByteArray("aaaaaaaaaaaa\r\n") << 5 << QByteArrayList{"aaaaa", "aaaaa", "aa"};
    QTest::newRow("a run, then words")
        << QByteArray("abcdefg hi\r\n") << 5 << QByteArrayList{"abcde", "fg hi"};
    QTest::newRow("blanks hang past the edge")
        << QByteArray("aaaaa     b\r\n") << 5 << QByteArrayList{"aaaaa     ", "b"};
    QTest::newRow("tabs are blanks")
        << QByteArray("aaa\tbbb\r\n") << 5 << QByteArrayList{"aaa\t", "bbb"};
    QTest::newRow("wide bytes") << QByteArray("WWWWW\r\n") << 5 << QByteArrayList{"WW", "WW", "W"};
    QTest::newRow("narrower than a byte") << QByteArray("WW\r\n") << 1 << QByteArrayList{"W", "W"};
    QTest::newRow("CR LF, CR, LF")
        << QByteArray("a\r\nb\rc\nd\r\n") << 5 << QByteArrayList{"a", "b", "c", "d"};
    QTest::newRow("empty paragraphs") << QByteArray("\r\n\r\n") << 5 << QByteArrayList{"", ""};
    QTest::newRow("CR, then CR LF") << QByteArray("a\r\r\n") << 5 << QByteArrayList{"a", ""};
    QTest::newRow("LF CR is two breaks")
        << QByteArray("a\n\rb\r\n") << 5 << QByteArrayList{"a", "", "b"};
    QTest::newRow("runs of CR and of LF")
        << QByteArray("a\r\r\r\n\n\nb\r\n") << 5 << QByteArrayList{"a", "", "", "", "", "b"};
    QTest::newRow("no break yet") << QByteArray("a\r\nbc") << 5 << QByteArrayList{"a"};
    // Runs longer than a chunk, and a CR run's last CR taking the LF run's first LF.
    QByteArrayList runs{"a"};
    for (int empty = 0; empty < 3 * 5000 - 1; ++empty) runs += "";
    runs += "b";
    QTest::newRow("long runs of each break")
        << "a\r\n" + QByteArray("\r\n").repeated(5000) + QByteArray(5000, '\r') +
               QByteArray(5000, '\n') + "b\r\n"
        << 5 << runs;
  }
  void WrapsAndBreaks() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, width);
    QFETCH(QByteArrayList, lines);
    TIndexed indexOf(bytes, width);
    TLineIndex& index = indexOf.Index;
    QCOMPARE(AllLines(index, bytes), lines);
    QCOMPARE(index.LineCount(), lines.size());
    for (qint64 line = 0; line < index.LineCount(); ++line) {
      const TLineIndex::TLine at = index.LineAt(line);
      QCOMPARE(bytes.mid(at.Start, at.End - at.Start), lines[line]);
      QCOMPARE(index.LineOfOffset(at.Start), line);
    }
  }

  // Reads cut anywhere (inside a paragraph, between a CR and its LF, inside runs of breaks),
  // each kept with a CR LF after it as the conversation keeps them, are indexed as when they
  // come at once: the same estimated count, the same lines and characters.
  void ArrivalsInPiecesIndexAsOne_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("piece");
    const QByteArray chat = ChatWithEveryBreak(3000);
    QTest::newRow("chat in pieces of 1") << chat.first(3000) << 1;
    QTest::newRow("chat in pieces of 7") << chat << 7;
    QTest::newRow("chat in pieces of 64") << chat << 64;
    QTest::newRow("chat in pieces of 1000") << chat << 1000;
    QTest::newRow("runs of breaks") << "a\r\n" + QByteArray("\r\n").repeated(3000) +
                                           QByteArray(3000, '\r') + QByteArray(3000, '\n') + "b\r\n"
                                    << 333;
    QTest::newRow("long paragraphs")
        << (QByteArray(10000, 'w') + "\r\n" + QByteArray(300, 'v') + "\r\n").repeated(5) << 4099;
  }
  void ArrivalsInPiecesIndexAsOne() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, piece);
    const int width = 40;
    QByteArray arrived;
    TLineIndex index;
    index.SetBytes(&arrived);
    index.SetLayout(WideTypicalByte(), width);
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
      arrived += bytes.mid(at, piece) + "\r\n";
      index.Append();
    }
    TIndexed wholeOf(arrived, width, WideTypicalByte());
    QCOMPARE(index.Indexed(), arrived.size());
    QCOMPARE(index.Indexed(), wholeOf.Index.Indexed());
    QCOMPARE(index.LineCount(), wholeOf.Index.LineCount());
    for (qint64 offset = 0; offset <= arrived.size(); offset += 97) {
      QCOMPARE(index.CharacterOfOffset(offset), wholeOf.Index.CharacterOfOffset(offset));
    }
    QCOMPARE(AllLines(index, arrived), AllLines(wholeOf.Index, arrived));
    QCOMPARE(index.LineCount(), wholeOf.Index.LineCount());
  }

  // A received text's breaks come listed by the pass that looks for its byte 0 (as the
  // conversation keeps it, with a CR LF after it): the index takes the list, and indexes each
  // arrival as its own search of the same bytes does, wherever a break falls in the pass's
  // blocks, between arrivals or beyond what the list holds.
  void ListedBreaksIndexAsSearched_data() {
    QTest::addColumn<QByteArrayList>("arrivals");
    const QList<QByteArray> kinds{"\r", "\n", "\r\n", "\n\r", "\r\r\n", "\r\n\r\n"};
    for (const QByteArray& kind : kinds) {
      QByteArrayList arrivals;
      for (int at = 0; at <= 130; ++at)
        arrivals += QByteArray(at, 'a') + kind + QByteArray(140 - at, 'b');
      QTest::newRow(("every place in a block: " + kind.toPercentEncoding()).constData())
          << arrivals;
    }
    // Every length, so that texts end on both sides of each block's end, between a CR and its
    // LF, and on a break of their own.
    const QByteArray dense = QByteArray("ab\r\ncd\re\n\nf\r\r\ngh ij\n\rk").repeated(12);
    QByteArrayList lengths;
    for (int length = 0; length <= 200; ++length) lengths += dense.first(length);
    QTest::newRow("lengths 0 to 200") << lengths;
    QTest::newRow("byte 0 cuts") << QByteArrayList{QByteArray("ab\r\n\0cd", 7),
                                                   QByteArray("\0", 1),
                                                   QByteArray("a\r\0\n", 4),
                                                   QByteArray(64, 'x') + QByteArray("\0\r\n", 3),
                                                   QByteArray(63, 'x') + QByteArray("\r\0\n", 3),
                                                   dense.first(128) + QByteArray(1, '\0') + dense,
                                                   QByteArray(200, 'y') + QByteArray(1, '\0')};
    QTest::newRow("empty paragraphs") << QByteArrayList{"\r\n\r\n\r\n",
                                                        QByteArray(300, '\n'),
                                                        QByteArray(300, '\r'),
                                                        QByteArray("\r\n").repeated(200),
                                                        "",
                                                        "a\r\n\r\n",
                                                        "\r"};
    // More breaks than the pass lists: the index searches the rest of those texts itself.
    QTest::newRow("denser than the list")
        << QByteArrayList{QByteArray("a\n").repeated(3000), QByteArray("\r\n").repeated(3001),
                          QByteArray(5000, '\n'), QByteArray("ab\r").repeated(2000)};
    const QByteArray chat = ChatWithEveryBreak(3000);
    QTest::newRow("chat in reads of 1000") << Pieces(chat, 1000);
    QTest::newRow("chat in reads of 4099") << Pieces(chat, 4099);
    QTest::newRow("long paragraphs") << Pieces(
        (QByteArray(10000, 'w') + "\r\n" + QByteArray(300, 'v') + "\r\n").repeated(5), 4099);
  }
  void ListedBreaksIndexAsSearched() {
    QFETCH(QByteArrayList, arrivals);
    const int width = 40;
    QByteArray conversation;
    TLineIndex listed;
    TLineIndex searched;
    for (TLineIndex* index : {&listed, &searched}) {
      index->SetBytes(&conversation);
      index->SetLayout(WideTypicalByte(), width);
    }
    TReceivedBreaks pass;
    for (const QByteArray& arrival : arrivals) {
      const qsizetype kept = pass.Scan(arrival);
      QCOMPARE(kept, arrival.contains('\0') ? arrival.indexOf('\0') : arrival.size());
      // The list holds every break of what it covers, and covers all but texts of dense breaks.
      const TBreakPlaces places = pass.At(0);
      const QList<quint32> all = PlacesOfBreaks(arrival.first(kept));
      QList<quint32> expected = all;
      while (!expected.isEmpty() && (expected.last() >> 1) >= places.Bytes) expected.removeLast();
      QCOMPARE(QList<quint32>(places.Places.begin(), places.Places.end()), expected);
      QVERIFY(places.Bytes == kept || all.size() > kept / TReceivedBreaks::BytesPerPlace);
      const qint64 from = conversation.size();
      conversation += arrival.first(kept) + "\r\n";
      listed.Append(pass.At(from));
      searched.Append();
      QCOMPARE(listed.Indexed(), conversation.size());
      QCOMPARE(listed.LineCount(), searched.LineCount());
    }
    for (qint64 offset = 0; offset <= conversation.size(); offset += 7) {
      QCOMPARE(listed.CharacterOfOffset(offset), searched.CharacterOfOffset(offset));
    }
    QCOMPARE(LineStarts(listed), LineStarts(searched));
    QCOMPARE(AllLines(listed, conversation), AllLines(searched, conversation));
    QCOMPARE(listed.LineCount(), searched.LineCount());
  }

  // The bytes whose breaks came listed are not read again: they are unreadable while the index
  // takes the list.
  void ListedBytesAreNotReadAgain() {
    QByteArray tail;
    for (int line = 0; line < 5000; ++line) tail += "\r\nAnn: line " + QByteArray::number(line);
    TRepeatedBytes bytes('w', 2, tail + "\r\n");
    TReceivedBreaks pass;
    QCOMPARE(pass.Scan(bytes.Bytes()), bytes.Bytes().size());
    TLineIndex index;
    index.SetBytes(&bytes.Bytes());
    index.SetLayout(Advances(), 30);
    bytes.SetReadable(false);
    index.Append(pass.At(0));
    bytes.SetReadable(true);
    QCOMPARE(index.Indexed(), bytes.Bytes().size());
    TIndexed searchedOf(bytes.Bytes(), 30);
    QCOMPARE(index.LineCount(), searchedOf.Index.LineCount());
    QCOMPARE(index.LineAt(index.LineCount() - 1).Start, bytes.Bytes().size() - 16);
    QCOMPARE(LineStarts(index), LineStarts(searchedOf.Index));
  }

  // A list that ends on a CR, whose LF follows it: the two are one break all the same.
  void ListEndingBetweenCrAndLf() {
    const QByteArray bytes = "ab\r\ncd\r\n";
    const std::vector<quint32> places{2 << 1};
    TLineIndex index;
    index.SetBytes(&bytes);
    index.SetLayout(Advances(), 30);
    index.Append({0, 3, places});
    QCOMPARE(index.LineCount(), 2);
    QCOMPARE(AllLines(index, bytes), (QByteArrayList{"ab", "cd"}));
    QCOMPARE(index.CharacterOfOffset(bytes.size()), 6);
  }

  // Long paragraphs of every kind: each line within the width, broken at a blank wherever one
  // fits, and the lines together are the paragraph; a long paragraph is split into chunks
  // that find any of its lines again.
  void LongParagraphsWrap_data() {
    QTest::addColumn<QByteArray>("paragraph");
    QTest::addColumn<bool>("atBlanks");
    QByteArray words;
    for (int word = 0; word < 300; ++word) words += "word" + QByteArray::number(word) + ' ';
    QTest::newRow("words") << words.trimmed() << true;
    QTest::newRow("unbroken run") << QByteArray(5000, 'w') << false;
    QTest::newRow("64 KB run") << QByteArray(1 << 16, 'z') << false;
    QTest::newRow("wide and narrow") << QByteArray("aW").repeated(20000) << false;
  }
  void LongParagraphsWrap() {
    QFETCH(QByteArray, paragraph);
    QFETCH(bool, atBlanks);
    const int width = 37;
    const QByteArray bytes = "first\r\n" + paragraph + "\r\nlast\r\n";
    TIndexed indexOf(bytes, width);
    TLineIndex& index = indexOf.Index;
    const QByteArrayList lines = AllLines(index, bytes);
    QCOMPARE(lines.first(), QByteArray("first"));
    QCOMPARE(lines.last(), QByteArray("last"));
    QCOMPARE(lines.mid(1, lines.size() - 2).join(), paragraph);
    for (qsizetype line = 1; line + 1 < lines.size(); ++line) {
      qint64 drawn = 0;
      for (const char byte : lines[line].trimmed()) drawn += Advances()[uchar(byte)];
      QVERIFY(drawn <= width * Pixel);
      if (atBlanks && line + 2 < lines.size()) QVERIFY(lines[line].endsWith(' '));
    }
    // Found again by number and by offset, from the end back.
    qint64 start = bytes.size() - 6;
    for (qint64 line = index.LineCount() - 1; line >= 0; --line) {
      const TLineIndex::TLine at = index.LineAt(line);
      QCOMPARE(bytes.mid(at.Start, at.End - at.Start), lines[line]);
      QVERIFY(at.Start <= start);
      start = at.Start;
      QCOMPARE(index.LineOfOffset((at.Start + at.End) / 2), line);
    }
  }

  // Paragraphs of megabytes arrive one after another (a burst without line ends brings them)
  // while the view follows the end: each frame wraps only the lines near the end, not the
  // paragraph from its start. Those lines are a greedy wrap of the paragraph's end; once a
  // line above them is wanted, the paragraph is wrapped whole and every line is exact.
  void FollowingALongParagraphWrapsItsEnd_data() {
    QTest::addColumn<QByteArray>("paragraph");
    QByteArray words;
    for (int word = 0; words.size() < (2 << 20); ++word)
      words += "word" + QByteArray::number(word % 977) + ' ';
    QTest::newRow("words") << words;
    QTest::newRow("unbroken run") << QByteArray(2 << 20, 'w');
  }
  void FollowingALongParagraphWrapsItsEnd() {
    QFETCH(QByteArray, paragraph);
    const int width = 60;
    const qint64 shown = 40;
    QByteArray bytes = "Ann: hello\r\n";
    TLineIndex index;
    index.SetBytes(&bytes);
    index.SetLayout(Advances(), width);
    for (int arrival = 0; arrival < 3; ++arrival) {
      bytes += paragraph + "\r\n";
      index.Append();
      const qint64 before = index.BytesWrapped();
      index.WrapLastLines(shown);
      QVERIFY2(index.BytesWrapped() - before < 64 * 1024,
               qPrintable(QString::number(index.BytesWrapped() - before)));
      // The lines in sight join up to the paragraph's end, each within the width.
      QByteArray tail;
      for (qint64 line = index.LineCount() - shown; line < index.LineCount(); ++line) {
        const TLineIndex::TLine at = index.LineAt(line);
        QVERIFY(at.End - at.Start <= width || bytes.mid(at.Start, at.End - at.Start).endsWith(' '));
        tail += bytes.mid(at.Start, at.End - at.Start);
      }
      QVERIFY(paragraph.endsWith(tail));
      QVERIFY(tail.size() >= (shown - 1) * width / 2);
      QCOMPARE(index.LineOfOffset(bytes.size() - 3), index.LineCount() - 1);
    }
    // Pages up from the lines in sight wrap the paragraph whole: the lines are exact.
    const qint64 top = index.LineAt(index.LineCount() - shown).Start;
    const TLineIndex::TLine above = index.LineAt(index.LineBeside(top, -10 * shown));
    TIndexed freshOf(bytes, width);
    const QByteArrayList lines = AllLines(freshOf.Index, bytes);
    QCOMPARE(AllLines(index, bytes), lines);
    QCOMPARE(index.LineCount(), freshOf.Index.LineCount());
    QVERIFY(lines.contains(bytes.mid(above.Start, above.End - above.Start)));
  }

  // A new width or new advances take effect from what the index kept: counts that surely fit
  // are exact at once, others estimated, and the lines once reached are those of an index made
  // anew at that width, also where a long paragraph was split at the lines of the old width.
  void NewWidthWrapsAnew_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("copies");
    QTest::newRow("narrower") << 60 << 23 << 1;
    QTest::newRow("wider") << 23 << 61 << 1;
    QTest::newRow("much narrower") << 200 << 3 << 1;
    QTest::newRow("wider than the longest") << 23 << 20000 << 1;
    QTest::newRow("blocks of chunks") << 60 << 23 << 8;
  }
  void NewWidthWrapsAnew() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, copies);
    QByteArray bytes;
    for (int paragraph = 0; paragraph < 400; ++paragraph) {
      const int length = paragraph % 7 == 0 ? 9000 : paragraph % 3 * 40;
      for (int byte = 0; byte < length; ++byte)
        bytes += byte % 9 == 8 ? ' ' : char('a' + byte % 26);
      bytes += paragraph % 5 == 0 ? "\n" : "\r\n";
    }
    bytes = bytes.repeated(copies);
    TIndexed indexOf(bytes, from);
    TLineIndex& index = indexOf.Index;
    AllLines(index, bytes);
    index.SetLayout(Advances(), to);
    const QByteArrayList lines = AllLines(index, bytes);
    TIndexed freshOf(bytes, to);
    TLineIndex& fresh = freshOf.Index;
    QCOMPARE(lines, AllLines(fresh, bytes));
    QCOMPARE(index.LineCount(), fresh.LineCount());
    // Found by number and by offset too, in the parts of long paragraphs.
    for (qint64 line = 0; line < index.LineCount(); line += 97) {
      const TLineIndex::TLine at = index.LineAt(line);
      QCOMPARE(bytes.mid(at.Start, at.End - at.Start), lines[line]);
      QCOMPARE(index.LineOfOffset((at.Start + at.End) / 2), line);
    }
  }

  // A change of width reads no byte: the bytes are made unreadable while it is made. Lines
  // that surely fit are counted exactly without them.
  void NewWidthReadsNoByte() {
    QByteArray tail;
    for (int line = 0; line < 5000; ++line)
      tail += "Ann: line " + QByteArray::number(line) + "\r\n";
    TRepeatedBytes bytes('\r', 4, tail);
    TLineIndex index;
    index.SetBytes(&bytes.Bytes());
    index.SetLayout(Advances(), 30);
    index.Append();
    const qint64 lines = bytes.RepeatedSize() + 5000;
    QCOMPARE(index.LineCount(), lines);
    bytes.SetReadable(false);
    index.SetLayout(Advances(), 20);
    index.SetLayout(Advances(), 40);
    QCOMPARE(index.LineCount(), lines);
    bytes.SetReadable(true);
    QCOMPARE(index.LineAt(lines - 1).Start, bytes.Bytes().size() - 16);
  }

  // Until a chunk is wrapped its count is an estimate; wrapping makes it exact, and says so
  // once.
  void EstimatesBecomeExact() {
    const QByteArray bytes = Dots(50, 100);
    const TLineIndex::TAdvances advances = WideTypicalByte();
    TIndexed indexOf(bytes, 10, advances);
    TLineIndex& index = indexOf.Index;
    index.TakeCountChanged();
    const qint64 estimated = index.LineCount();
    QCOMPARE(index.LineAt(0).End, 10);
    QVERIFY(index.TakeCountChanged());
    QVERIFY(!index.TakeCountChanged());
    QVERIFY(estimated != index.LineCount());
    QCOMPARE(AllLines(index, bytes).size(), 50 * 10);
    QCOMPARE(index.LineCount(), 50 * 10);
  }

  // Steps of exact lines from an offset, also across chunks not wrapped yet, whose estimates
  // are far too high.
  void StepsByExactLines() {
    const QByteArray bytes = Dots(300, 50);
    const TLineIndex::TAdvances advances = WideTypicalByte();
    TIndexed indexOf(bytes, 10, advances);
    TLineIndex& index = indexOf.Index;
    const qint64 lastByte = bytes.size() - 3;
    QCOMPARE(index.LineAt(index.LineBeside(lastByte, -7)).Start, 298 * 52 + 20);
    QCOMPARE(index.LineAt(index.LineBeside(lastByte, -(300 * 5 - 1))).Start, 0);
    QCOMPARE(index.LineAt(index.LineBeside(0, 7)).Start, 52 + 20);
    QCOMPARE(index.LineCount(), 300 * 5);
  }

  // Characters where every break is one (as the text shown has them) against bytes.
  void CharactersAgainstBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("CR LF, CR, LF") << QByteArray("ab\r\nc\rd\ne\r\n\r\nf\r\n");
    QTest::newRow("many chunks") << QByteArray("line\r\n").repeated(5000) + "end\r\r\n";
    QTest::newRow("a long paragraph") << QByteArray("a\r\n") + QByteArray(20000, 'b') + "\r\nc\r\n";
  }
  void CharactersAgainstBytes() {
    QFETCH(QByteArray, bytes);
    TIndexed indexOf(bytes, 7);
    TLineIndex& index = indexOf.Index;
    AllLines(index, bytes);
    // Every byte is a character but the LF of a CR LF.
    qint64 character = 0;
    for (qint64 offset = 0; offset <= bytes.size(); ++offset) {
      const bool pair =
          offset > 0 && bytes[offset - 1] == '\r' && offset < bytes.size() && bytes[offset] == '\n';
      if (pair) continue;
      QCOMPARE(index.CharacterOfOffset(offset), character);
      QCOMPARE(index.OffsetOfCharacter(character), offset);
      ++character;
    }
  }

  // A peer may send nothing but line ends: the index stays far below the bytes.
  void LineEndsCostLittleMemory_data() {
    QTest::addColumn<QByteArray>("ends");
    QTest::newRow("LF") << QByteArray(1 << 20, '\n');
    QTest::newRow("CR LF") << QByteArray("\r\n").repeated(1 << 19);
    QTest::newRow("CR") << QByteArray(1 << 20, '\r');
  }
  void LineEndsCostLittleMemory() {
    QFETCH(QByteArray, ends);
    const QByteArray bytes = ends + "\r\n";
    const qint64 before = HeapInUse();
    TIndexed indexOf(bytes, 100);
    TLineIndex& index = indexOf.Index;
    index.WrapLastLines(50);
    index.LineAt(index.LineCount() / 2);
    const qint64 used = HeapInUse() - before;
    QVERIFY2(used < ends.size() / 16, qPrintable(QString::number(used)));
    QVERIFY(index.LineCount() >= (1 << 19));
  }

  // More breaks than 32 bits count: every line is found, the last ones too, by number, by
  // offset and by character.
  void MoreLinesThan32BitsCount() {
    const TRepeatedBytes bytes('\r', 2049, "last\r\n");
    const qint64 breaks = bytes.RepeatedSize();
    QVERIFY(breaks > (qint64(1) << 31));
    TLineIndex index;
    index.SetBytes(&bytes.Bytes());
    index.SetLayout(Advances(), 80);
    index.Append();
    QCOMPARE(index.LineCount(), breaks + 1);
    index.WrapLastLines(40);
    QCOMPARE(index.LineCount(), breaks + 1);
    const TLineIndex::TLine last = index.LineAt(breaks);
    QCOMPARE(last.Start, breaks);
    QCOMPARE(last.End, breaks + 4);
    QCOMPARE(index.LineOfOffset(breaks + 2), breaks);
    QCOMPARE(index.LineAt(breaks - 1).Start, breaks - 1);
    QCOMPARE(index.LineAt(breaks / 2 + 3).Start, breaks / 2 + 3);
    QCOMPARE(index.LineOfOffset(breaks / 3), breaks / 3);
    QCOMPARE(index.LineBeside(breaks, -10), breaks - 10);
    QCOMPARE(index.CharacterOfOffset(breaks + 6), breaks + 5);
    QCOMPARE(index.OffsetOfCharacter(breaks + 5), breaks + 6);
  }
};

QTEST_GUILESS_MAIN(TLineIndexTest)
#include "tst_LineIndex.moc"
