// The standard error box: its text gets a full stop unless its last character sorts at or
// before "."; errors held during start-up show in the order raised once released; against a
// storm of one error, while its box is open, and a moment after the user closed it, the same
// text shows no box, other texts show at once, and the text shows again once the moment has
// passed. Who shows a box: a test's answerer, else the real box, else the standard error stream.

#include <QtTest>

#include "ErrorBox.h"
#include "TestBoxes.h"

class TErrorBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void FullStopRule_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Broken"
                            << "Broken.";
    QTest::newRow("digit") << "Asynchronous socket error 104"
                           << "Asynchronous socket error 104.";
    QTest::newRow("slash, just after the full stop") << "a/b/"
                                                     << "a/b/.";
    QTest::newRow("question mark") << "Really?"
                                   << "Really?.";
    QTest::newRow("letter beyond ASCII")
        << QStringLiteral("Caf\u00e9") << QStringLiteral("Caf\u00e9.");
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("exclamation mark") << "Stop!"
                                      << "Stop!";
    QTest::newRow("comma") << "one,"
                           << "one,";
    QTest::newRow("blank") << "trailing "
                           << "trailing ";
    QTest::newRow("hyphen, just before the full stop") << "a-"
                                                       << "a-";
    QTest::newRow("quote") << "on API 'bind'"
                           << "on API 'bind'";
    QTest::newRow("empty") << ""
                           << "";
  }
  // The text as the box shows it, through the modal seam.
  void FullStopRule() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    TBoxRecorder boxes;
    ShowStandardErrorBox(message);
    QCOMPARE(boxes.Texts(), QStringList{shown});
    QCOMPARE(boxes.Boxes.front().Icon, TBoxIcon::Error);
  }

  // Two orders, so that no fixed order of showing passes both.
  void HeldErrorsShowInTheOrderRaised_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("alphabetical") << "Alpha"
                                  << "Zeta";
    QTest::newRow("reversed") << "Zeta"
                              << "Alpha";
  }
  void HeldErrorsShowInTheOrderRaised() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    TBoxRecorder boxes;
    HoldErrors();
    RunHandler([&] { RaiseError(first); });
    RunHandler([&] { RaiseError(second); });
    QVERIFY(boxes.Boxes.isEmpty());
    ReleaseHeldErrors();
    QCOMPARE(boxes.Texts(), (QStringList{first + '.', second + '.'}));
    // Released, the next error shows at once.
    ShowStandardErrorBox(QStringLiteral("Later"));
    QCOMPARE(boxes.Texts().size(), 3);
  }

  void SameTextWhileOpenAndRightAfter() {
    TBoxRecorder boxes;
    bool repeated = false;
    boxes.WhileShown = [&] {
      if (std::exchange(repeated, true)) return;
      ShowStandardErrorBox(QStringLiteral("Broken"));
    };
    ShowStandardErrorBox(QStringLiteral("Broken"));
    QCOMPARE(boxes.Texts(), QStringList{"Broken."});
    ShowStandardErrorBox(QStringLiteral("Broken"));
    QCOMPARE(boxes.Texts(), QStringList{"Broken."});
    ShowStandardErrorBox(QStringLiteral("Other"));
    QCOMPARE(boxes.Texts(), (QStringList{"Broken.", "Other."}));
  }

  // The handler whose box stays quiet still ends at its error.
  void QuietErrorStillEndsItsHandler() {
    TBoxRecorder boxes;
    int stepsAfter = 0;
    for (int run = 0; run < 3; ++run) {
      RunHandler([&] {
        RaiseError(QStringLiteral("Broken"));
        ++stepsAfter;
      });
    }
    QCOMPARE(stepsAfter, 0);
    QCOMPARE(boxes.Texts(), QStringList{"Broken."});
  }

  // The storm goes on: the text comes back after a few seconds, not for good.
  void TextShowsAgainLater() {
    TBoxRecorder boxes;
    ShowStandardErrorBox(QStringLiteral("Broken"));
    QTRY_VERIFY_WITH_TIMEOUT(
        (ShowStandardErrorBox(QStringLiteral("Broken")), boxes.Boxes.size() == 2), 20000);
    QCOMPARE(boxes.Texts(), (QStringList{"Broken.", "Broken."}));
  }

  // No message is lost, whoever is there to show it.
  void WhoShowsABox() {
    QStringList shownForReal;
    TModalSeam::SetRealBox([&](const TBoxRequest& box) { shownForReal.append(box.Text); });
    {
      TBoxRecorder boxes;
      TModalSeam::ShowBox({TBoxIcon::Warning, QStringLiteral("Warning"), QStringLiteral("one")});
      QCOMPARE(boxes.Texts(), QStringList{"one"});
    }
    TModalSeam::ShowBox({TBoxIcon::Warning, QStringLiteral("Warning"), QStringLiteral("two")});
    QCOMPARE(shownForReal, QStringList{"two"});
    TModalSeam::SetRealBox({});
    QTest::ignoreMessage(QtWarningMsg, "Warning: three");
    TModalSeam::ShowBox({TBoxIcon::Warning, QStringLiteral("Warning"), QStringLiteral("three")});
    QCOMPARE(shownForReal, QStringList{"two"});
  }
};

QTEST_GUILESS_MAIN(TErrorBoxTest)
#include "tst_ErrorBox.moc"
