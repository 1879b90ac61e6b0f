// Where the program's dialogs open, over the windows built as the program builds them: the
// first time centred over the main window and kept inside its screen's free area, then
// where they were, wherever the main window has gone since.

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include "TestDialogs.h"
#include "WindowsInFolder.h"

namespace {

// The edges of the screen that a dialog is held at, where centring would take it past them.
enum TKept { KeptNone = 0, KeptLeft = 1, KeptTop = 2, KeptRight = 4, KeptBottom = 8 };

QDialog& DialogOf(TWindows& windows, const QByteArray& name) {
  if (name == "settings") return windows.FormSettings();
  if (name == "connect") return windows.FormConnect();
  return windows.FormAbout();
}

// A centre off by no more than the half pixel that an odd size leaves.
bool NearlyEqual(int placed, int centre) {
  return std::abs(placed - centre) <= 1;
}

}  // namespace

class TDialogPlacementTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { Boxes = std::make_unique<TBoxRecorder>(); }
  void cleanup() { Boxes.reset(); }

  void OverTheMainWindowOnce_data() {
    QTest::addColumn<QByteArray>("dialog");
    QTest::addColumn<QRect>("mainWindow");
    QTest::addColumn<int>("kept");

    struct TPlace {
      const char* Name;
      QRect MainWindow;
      int Kept;
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const TPlace places[] = {
        {"centred", QRect(100, 80, 500, 300), KeptNone},
        {"not above the screen", QRect(200, -150, 400, 200), KeptTop},
        {"not left of the screen", QRect(-350, 150, 400, 200), KeptLeft},
        {"not right of the screen", QRect(screen.right() - 200, 150, 400, 200), KeptRight},
        {"not below the screen", QRect(200, screen.bottom() - 100, 400, 200), KeptBottom},
        {"in a corner", QRect(-300, -120, 420, 200), KeptLeft | KeptTop},
    };
    for (const char* dialog : {"settings", "connect", "about"}) {
      for (const TPlace& place : places) {
        QTest::addRow("%s %s", dialog, place.Name)
            << QByteArray(dialog) << place.MainWindow << place.Kept;
      }
    }
  }
  void OverTheMainWindowOnce() {
    QFETCH(QByteArray, dialog);
    QFETCH(QRect, mainWindow);
    QFETCH(int, kept);

    TWindowsInFolder copy(FreePort());
    const QRect screen = copy.Form->screen()->availableGeometry();
    copy.Form->setGeometry(mainWindow);
    const QPoint centre = copy.Form->frameGeometry().center();
    QDialog& shown = DialogOf(*copy.Windows, dialog);
    QList<QRect> placed;
    const auto place = [&placed](QDialog& open) { placed.append(open.frameGeometry()); };
    ShowAndAnswer(shown, place);
    copy.Form->move(mainWindow.topLeft() + QPoint(120, 90));
    ShowAndAnswer(shown, place);

    QCOMPARE(placed.size(), 2);
    QCOMPARE(placed[1], placed[0]);
    const QRect& box = placed[0];
    QVERIFY2(screen.contains(box),
             qPrintable(QStringLiteral("placed at %1, %2").arg(box.left()).arg(box.top())));
    QVERIFY(kept & KeptLeft    ? box.left() == screen.left()
            : kept & KeptRight ? box.right() == screen.right()
                               : NearlyEqual(box.center().x(), centre.x()));
    QVERIFY(kept & KeptTop      ? box.top() == screen.top()
            : kept & KeptBottom ? box.bottom() == screen.bottom()
                                : NearlyEqual(box.center().y(), centre.y()));
  }

 private:
  std::unique_ptr<TBoxRecorder> Boxes;
};

QTEST_MAIN(TDialogPlacementTest)
#include "tst_DialogPlacement.moc"
