// The tray icon in a desktop's XEmbed tray: trayer, a tray host from Debian, on an X server of
// the test's own, with a session bus that has no watcher, so that Qt docks the icon there.
// The icon's picture is read back from the X server, and the person clicks it with xdotool.

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "ConnectedCopy.h"
#include "TestDisplay.h"
#include "TestSessionBus.h"
#include "TrayMark.h"
#include "main.h"

namespace {

// The icon's window: a window of Qt's own that the tray takes into its panel.
QWidget* DockedIcon() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == QStringLiteral("QSystemTrayIconSys") && window->isVisible()) {
      return window;
    }
  }
  return nullptr;
}

// The X window's parent, as the server knows it.
QString ParentOf(WId window) {
  const auto tree =
      RunTool(QStringLiteral("xwininfo"),
              {QStringLiteral("-id"), QString::number(window), QStringLiteral("-tree")});
  for (const QByteArray& line : tree.value_or(QByteArray()).split('\n')) {
    const QByteArray trimmed = line.trimmed();
    if (trimmed.startsWith("Parent window id:")) return QString::fromLatin1(trimmed);
  }
  return {};
}

// The window as the X server shows it.
QImage Picture(WId window) {
  QTemporaryDir folder;
  const QString file = folder.filePath(QStringLiteral("icon.png"));
  if (!RunTool(QStringLiteral("import"),
               {QStringLiteral("-window"), QString::number(window), file})) {
    return {};
  }
  return QImage(file);
}

}  // namespace

class TTrayDockTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(qEnvironmentVariable("QT_QPA_PLATFORM") == QStringLiteral("xcb"),
             "runs on an X server of its own (WithDisplay.sh)");
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    QVERIFY2(!trayer.isEmpty(), "trayer is missing; make test-deps installs it");
    Tray.setProcessChannelMode(QProcess::MergedChannels);
    Tray.start(trayer, {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                        QStringLiteral("right"), QStringLiteral("--widthtype"),
                        QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("32"),
                        QStringLiteral("--transparent"), QStringLiteral("false")});
    QVERIFY(Tray.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), StepMilliseconds);
  }
  void cleanupTestCase() {
    Tray.terminate();
    Tray.waitForFinished();
  }
  void init() {
    Each.Make();
    QVERIFY(Each.Copy->Connected);
  }
  void cleanup() { QVERIFY(Each.EndWithoutBoxes()); }

  // The icon docks in the tray; a line that arrives while the window is not active marks it,
  // and the person's click on it brings the window to the front, which takes the mark away.
  void IconDocksAndAClickRaisesTheWindow() {
    QWidget* icon = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((icon = DockedIcon()) != nullptr, StepMilliseconds);
    const WId window = icon->winId();
    // Docked, its parent is the tray's, no longer the root window.
    QTRY_VERIFY_WITH_TIMEOUT(
        !ParentOf(window).isEmpty() && !ParentOf(window).contains(QStringLiteral("root window")),
        StepMilliseconds);
    QTRY_VERIFY(!Picture(window).isNull() && !ShowsMark(Picture(window)));

    QVERIFY(Each.Copy->SendAway());
    QVERIFY(Each.Copy->Arrive("Bob: look"));
    QTRY_VERIFY_WITH_TIMEOUT(ShowsMark(Picture(window)), StepMilliseconds);

    const TPerson person(QStringLiteral("xdotool"), qEnvironmentVariable("DISPLAY"));
    QVERIFY(person.Click(QString::number(window), icon->rect().center()));
    QTRY_VERIFY_WITH_TIMEOUT(Each.Copy->Copy.Form->isActiveWindow(), StepMilliseconds);
    QTRY_VERIFY_WITH_TIMEOUT(!ShowsMark(Picture(window)), StepMilliseconds);
  }

  // The tray keeps no hidden program alive: closing the main window from its title bar is
  // still the last window's close, which ends the program's message loop.
  void ClosingTheWindowStillEnds() {
    QTRY_VERIFY_WITH_TIMEOUT(DockedIcon() != nullptr, StepMilliseconds);
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    QTimer::singleShot(0, Each.Copy->Copy.Form, [this] { Each.Copy->Copy.Form->close(); });
    // A loop that the close does not end is ended here, as failed.
    QTimer stuck;
    stuck.setSingleShot(true);
    connect(&stuck, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    stuck.start(StepMilliseconds);
    QCOMPARE(qApp->exec(), 0);
    QCOMPARE(lastClosed.size(), 1);
  }

 private:
  QProcess Tray;
  TCopyForEachTest Each;
};

// A bus with no watcher comes before the application, so that Qt takes the XEmbed tray and
// no panel of the machine's answers for one.
int main(int argc, char** argv) {
  TPrivateSessionBus bus;
  if (!bus.Running()) qFatal("no private session bus (dbus-daemon)");
  QApplication application(argc, argv);
  TTrayDockTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_TrayDock.moc"
