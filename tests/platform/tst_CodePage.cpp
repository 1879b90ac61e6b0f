/*
 * Pins the conversion between single-byte text and QString in both directions. Two tests require
 * FromCodePage and ToCodePage to be exact inverses, first over all 256 byte values, then over
 * named characters. The third goes one way only, since a character without a byte becomes a
 * question mark and cannot come back.
 */
#include <QTest>

#include "CodePage.h"

class TCodePageTest : public QObject {
  Q_OBJECT

 private slots:
  void EveryByteRoundTrips() {
    QByteArray bytes;
    for (int byte = 0; byte < 256; ++byte) bytes.append(static_cast<char>(byte));
    const QString text = FromCodePage(bytes);
    QCOMPARE(text.size(), bytes.size());
    QCOMPARE(ToCodePage(text), bytes);
  }

  void MapsCharacters_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("ascii") << QByteArray("Hello, 1!") << QStringLiteral("Hello, 1!");
    QTest::newRow("euro") << QByteArray("\x80") << QStringLiteral("\u20AC");
    QTest::newRow("low quote") << QByteArray("\x82") << QStringLiteral("\u201A");
    QTest::newRow("trade mark") << QByteArray("\x99") << QStringLiteral("\u2122");
    QTest::newRow("y diaeresis") << QByteArray("\x9F") << QStringLiteral("\u0178");
    // A byte with no character of its own becomes the control code of equal value, so it still has
    // a way back.
    QTest::newRow("unassigned byte") << QByteArray("\x81") << QStringLiteral("\u0081");
    QTest::newRow("latin-1 range")
        << QByteArray("caf\xE9 \xA0\xFF") << QStringLiteral("caf\u00E9 \u00A0\u00FF");
    QTest::newRow("nul kept") << QByteArray("a\0b", 3)
                              << QString(QStringLiteral("a") + QChar(0) + 'b');
  }
  void MapsCharacters() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(FromCodePage(bytes), text);
    QCOMPARE(ToCodePage(text), bytes);
  }

  void ReplacesWhatTheCodePageCannotHold_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("outside") << QStringLiteral("\u0100") << QByteArray("?");
    // Byte 0x80 already stands for the euro sign, which leaves U+0080 without a byte.
    QTest::newRow("C1 control of a mapped byte") << QStringLiteral("\u0080") << QByteArray("?");
    QTest::newRow("ideograph among text") << QStringLiteral("a\u4E2Db") << QByteArray("a?b");
    // The emoji takes two UTF-16 units, yet the pair must give one question mark, not two.
    QTest::newRow("emoji is one character") << QStringLiteral("a\U0001F600b") << QByteArray("a?b");
    QTest::newRow("two emoji") << QStringLiteral("\U0001F600\U0001F601") << QByteArray("??");
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + 'x' << QByteArray("?x");
  }
  void ReplacesWhatTheCodePageCannotHold() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(ToCodePage(text), bytes);
  }
};

QTEST_GUILESS_MAIN(TCodePageTest)
#include "tst_CodePage.moc"
