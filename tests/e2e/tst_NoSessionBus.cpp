// The built program where the desktop has no session bus (a plain X session, a remote one):
// it starts no bus of its own, nor anything on one, while it runs or after it has ended.

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "TestDisplay.h"
#include "TestFiles.h"
#include "TestPeers.h"
#include "TestProgram.h"

namespace {

struct TProcessEntry {
  qint64 Id = 0;
  qint64 Parent = 0;
  QByteArray Name;
  char State = '?';
};

// Every process of the system, as /proc lists it.
QList<TProcessEntry> Processes() {
  QList<TProcessEntry> processes;
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
    bool isNumber = false;
    const qint64 id = entry.toLongLong(&isNumber);
    if (!isNumber) continue;
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const QByteArray stat = ReadFile("/proc/" + entry + "/stat");
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open) continue;
    const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
    if (rest.size() < 2) continue;
    processes.append({id, rest[1].toLongLong(), stat.mid(open + 1, close - open - 1), rest[0][0]});
  }
  return processes;
}

// The live processes that descend from this test, but for those named; a process that left
// its parent comes to this test, which adopts orphans of its line.
QList<TProcessEntry> LiveDescendantsBut(const QList<QByteArray>& expected) {
  const QList<TProcessEntry> processes = Processes();
  QHash<qint64, qint64> parents;
  for (const TProcessEntry& process : processes) parents.insert(process.Id, process.Parent);
  const qint64 self = getpid();
  QList<TProcessEntry> found;
  for (const TProcessEntry& process : processes) {
    if (process.State == 'Z' || expected.contains(process.Name)) continue;
    for (qint64 above = process.Parent; above > 1; above = parents.value(above, 0)) {
      if (above == self) {
        found.append(process);
        break;
      }
    }
  }
  return found;
}

QString Names(const QList<TProcessEntry>& processes) {
  QStringList names;
  for (const TProcessEntry& process : processes) names.append(QString::fromLocal8Bit(process.Name));
  return names.join(' ');
}

}  // namespace

class TNoSessionBusTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Whatever the program's libraries launch and leave behind becomes this test's child.
    QCOMPARE(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QVERIFY(Runtime.isValid());
    // A runtime folder of its own, without the user's bus socket in it.
    qputenv("XDG_RUNTIME_DIR", Runtime.path().toLocal8Bit());
  }

  // What a failure found running was started by the program under test: it ends here.
  void cleanup() {
    for (const TProcessEntry& left : LiveDescendantsBut({"Xvfb", "parlvox"})) {
      ::kill(static_cast<pid_t>(left.Id), SIGTERM);
    }
  }

  // Started, given a line while its window is not active (which asks for a notification),
  // and ended: no bus, no launcher and no service ran at any point or was left.
  void NothingStartedOrLeft() {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    QVERIFY2(!xvfb.isEmpty(), "Xvfb is not on PATH: install the package xvfb (make deps does)");
    TXServer server;
    const QString display = server.Start(xvfb);
    QVERIFY2(!display.isEmpty(), "Xvfb did not start");

    TProgramProcess copy(PARLVOX_EXECUTABLE);
    const quint16 port = FreePort();
    QProcessEnvironment environment;
    environment.insert("DISPLAY", display);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    QVERIFY(copy.Start(LoggingSettings("Ann", port), environment));
    QTRY_VERIFY_WITH_TIMEOUT(KernelListsSocket(Listening, port, 0), ProgramStartMilliseconds);

    auto peer = ConnectRawPeer(port);
    QVERIFY(peer);
    peer->write("Bob: are you there?");
    // The arrival asked for a notification before it was logged.
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(copy.FilePath("Ann.txt")),
                              QByteArray("Bob: are you there?\r\n"), StepMilliseconds);
    const QList<TProcessEntry> whileRunning = LiveDescendantsBut({"Xvfb", "parlvox"});
    QVERIFY2(whileRunning.isEmpty(), qPrintable(Names(whileRunning)));

    QVERIFY(copy.End());
    const QList<TProcessEntry> afterwards = LiveDescendantsBut({"Xvfb"});
    QVERIFY2(afterwards.isEmpty(), qPrintable(Names(afterwards)));
  }

 private:
  QTemporaryDir Runtime;
};

QTEST_GUILESS_MAIN(TNoSessionBusTest)
#include "tst_NoSessionBus.moc"
