// The session bus as the program's users of it find it: where start-up disabled it, the
// notifier and the launcher entry do not try it at all (the library's try would start its
// thread and cost the first frame some milliseconds); where there is one, they use it.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QtTest>

#include "DesktopNotifier.h"
#include "LauncherEntry.h"
#include "SessionBus.h"
#include "TestFiles.h"
#include "TestSessionBus.h"

namespace {

// The names of this process's threads, as the system lists them.
QStringList ThreadNames() {
  QStringList names;
  for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    names.append(QString::fromLocal8Bit(ReadFile("/proc/self/task/" + task + "/comm")).trimmed());
  }
  return names;
}

}  // namespace

class TSessionBusTest : public QObject {
  Q_OBJECT

 private slots:
  // First: Qt keeps the bus it met first for the rest of the process.
  void DisabledBusIsNotTried() {
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QVERIFY(Runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", Runtime.path().toLocal8Bit());
    KeepSessionBusFromLaunching();
    QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray("disabled:"));

    QVERIFY(!ConnectedSessionBus());
    TDesktopNotifier notifier(QStringLiteral("Parlvox"), QStringLiteral("org.example.Parlvox"));
    notifier.Notify("Bob: are you there?");
    TLauncherEntry entry(QStringLiteral("org.example.Parlvox"));
    entry.Show(true, 1);
    QCoreApplication::processEvents();
    QVERIFY2(!ThreadNames().contains(QStringLiteral("QDBusConnection")),
             qPrintable(ThreadNames().join(' ')));
  }

  // A bus that comes later (a test's own here) is found and used: the signal reaches it.
  void BusThereIsUsed() {
    TPrivateSessionBus bus;
    QVERIFY(bus.Running());
    std::optional<QDBusConnection> connected = ConnectedSessionBus();
    QVERIFY(connected);
    QVERIFY(connected->isConnected());
    TLauncherEntry entry(QStringLiteral("org.example.Parlvox"));
    QSignalSpy updates(this, &TSessionBusTest::Updated);
    QVERIFY(connected->connect(QString(), QString(),
                               QStringLiteral("com.canonical.Unity.LauncherEntry"),
                               QStringLiteral("Update"), this, SIGNAL(Updated())));
    entry.Show(true, 1);
    QVERIFY(updates.wait());
  }

 signals:
  void Updated();

 private:
  QTemporaryDir Runtime;
};

QTEST_GUILESS_MAIN(TSessionBusTest)
#include "tst_SessionBus.moc"
