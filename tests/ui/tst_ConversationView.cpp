// The conversation view: what is shown and what a copy gives back.

#include <QApplication>
#include <QClipboard>
#include <QtTest>

#include "ConversationView.h"

class TConversationViewTest : public QObject {
  Q_OBJECT

 private slots:
  void BreakOpportunities_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("breaks");
    QTest::newRow("ordinary chat") << QStringLiteral("Ann: see you at eight") << 0;
    QTest::newRow("run of 200") << QString(200, 'x') << 1;
    QTest::newRow("run of 199") << QString(199, 'x') << 0;
    QTest::newRow("runs split by blanks") << QString(150, 'x') + ' ' + QString(150, 'y') << 0;
    QTest::newRow("megabyte burst") << QString(1 << 20, 'z') << (1 << 20) / 200;
  }
  void BreakOpportunities() {
    QFETCH(QString, line);
    QFETCH(int, breaks);
    const QString shown = TConversationView::WithBreakOpportunities(line);
    QCOMPARE(shown.count(QChar(0x200B)), breaks);
    QCOMPARE(QString(shown).remove(QChar(0x200B)), line);
  }

  // Copying from the view gives the text as received, without the break opportunities.
  void CopyGivesTheTextBack() {
    TConversationView view;
    const QString first = QStringLiteral("Bob: ") + QString(1000, 'a');
    const QString second = QStringLiteral("Ann: short");
    view.AppendLine(first);
    view.AppendLine(second);
    view.selectAll();
    view.copy();
    QCOMPARE(QApplication::clipboard()->text(), first + '\n' + second);
  }
};

QTEST_MAIN(TConversationViewTest)
#include "tst_ConversationView.moc"
