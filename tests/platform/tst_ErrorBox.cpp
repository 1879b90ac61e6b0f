// The standard error box against a storm of one error: while its box is open, and a moment
// after the user closed it, the same text shows no box; other texts show at once, and the
// text shows again once the moment has passed.

#include <QtTest>

#include "ErrorBox.h"
#include "TestBoxes.h"

class TErrorBoxTest : public QObject {
  Q_OBJECT

 private slots:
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
};

QTEST_GUILESS_MAIN(TErrorBoxTest)
#include "tst_ErrorBox.moc"
