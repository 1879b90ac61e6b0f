// The built program at a full descriptor table, with a real window under an X server of the
// test's own: started with a small descriptor limit (soft and hard), idle peers come at a
// steady pace until it stops taking them, or until it is just short of its reserve and then
// a burst comes all at once; the About box and a reset's error box still open and close, and
// once the peers have left the program holds no socket of theirs and serves a newcomer.

#include <sys/resource.h>
#include <sys/socket.h>

#include <QDir>
#include <QStandardPaths>
#include <QtTest>
#include <memory>

#include "TestDisplay.h"
#include "TestFiles.h"
#include "TestPeers.h"
#include "TestProgram.h"

namespace {

// What the program keeps free of its descriptors for its own windows and files.
constexpr int ProgramReserve = 64;

// A click on the status bar opens the About box; the bar is the window's last 21 pixels.
const QPoint StatusBarPlace(500, 420 - 10);

// /proc/net/tcp's name of a socket whose peer has closed while its owner has not.
const QByteArray CloseWait = "08";

int OpenDescriptorsOf(qint64 pid) {
  return static_cast<int>(
      QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::Files | QDir::System).size());
}

}  // namespace

class TFullTableTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { Ann = std::make_unique<TProgramProcess>(PARLVOX_EXECUTABLE); }
  void cleanup() {
    if (QTest::currentTestFailed()) {
      qWarning("Program output:\n%s", Ann->Output().constData());
      if (Person) qWarning("Shown windows:\n%s", qPrintable(Person->ShownWindows()));
    }
    Ann->End();
    XServer.End();
  }

  void WindowsWorkAtTheFullTable_data() {
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("steady");
    QTest::addColumn<int>("burst");
    // Peers come a few at a time until the program stops taking them.
    QTest::newRow("steady fill of 1,024") << 1024 << 1100 << 0;
    // Peers come a few at a time until the program is just short of its reserve, then 200
    // connect at once.
    QTest::newRow("burst at 256") << 256 << 256 - ProgramReserve - 8 << 200;
  }
  void WindowsWorkAtTheFullTable() {
    QFETCH(int, limit);
    QFETCH(int, steady);
    QFETCH(int, burst);
    const rlim_t ProgramDescriptors = limit;
    const int Peers = steady + burst;
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    QVERIFY2(!xvfb.isEmpty(), "Xvfb is not on PATH: install the package xvfb (make deps does)");
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    QVERIFY2(!xdotool.isEmpty(),
             "xdotool is not on PATH: install the package xdotool (make deps does)");
    // The peers are this process's: it needs room for them beside its own.
    const TDescriptorLimit room(HardDescriptorLimit());
    if (SoftDescriptorLimit() < rlim_t(Peers + 256)) QSKIP("the hard limit leaves no room");
    const QString display = XServer.Start(xvfb);
    QVERIFY2(!display.isEmpty(), "Xvfb did not start");
    Person = std::make_unique<TPerson>(xdotool, display);

    const quint16 port = FreePort();
    QVERIFY(port != 0);
    Ann->ChildSetup = [ProgramDescriptors] {
      const rlimit table{ProgramDescriptors, ProgramDescriptors};
      ::setrlimit(RLIMIT_NOFILE, &table);
    };
    QProcessEnvironment environment;
    environment.insert("DISPLAY", display);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    QVERIFY(Ann->Start(LoggingSettings("Ann", port), environment));
    const QString window = Person->WaitForWindow("Parlvox: Ann", ProgramStartMilliseconds);
    QVERIFY2(!window.isEmpty(), "the window did not show");
    QVERIFY(KernelListsSocket(Listening, port, 0));

    THighPeers peers(Peers + 1, 0);
    const qint64 pid = Ann->ProcessId();
    // The program takes peers until its reserve is reached; the rest wait in the queue. They
    // come a few at a time, as the queue holds only five: a peer that finds it full tries
    // again only a second or more later. A burst comes when the program holds all but a few
    // descriptors short of its reserve.
    constexpr int Batch = 4;
    bool accepting = true;
    int peer = 0;
    for (; peer < Peers && (burst == 0 || OpenDescriptorsOf(pid) < steady); ++peer) {
      peers.Connect(peer, port);
      if (accepting && peer % Batch == Batch - 1) {
        accepting = QTest::qWaitFor([&] { return ListenQueueOf(port) == 0; }, 2000);
      }
    }
    QVERIFY(burst == 0 ? !accepting : accepting);
    for (; peer < Peers; ++peer) peers.Connect(peer, port);
    QTRY_VERIFY_WITH_TIMEOUT(OpenDescriptorsOf(pid) >= limit - ProgramReserve - 4,
                             StepMilliseconds);
    QTRY_VERIFY_WITH_TIMEOUT(ListenQueueOf(port) > 0, StepMilliseconds);
    qInfo("%d descriptors open in the program", OpenDescriptorsOf(pid));
    // The reserve held: the peers left the program room for its windows and files.
    QVERIFY2(OpenDescriptorsOf(pid) <= limit - ProgramReserve + 8,
             qPrintable(QString::number(OpenDescriptorsOf(pid))));

    // The About box, from a click on the status bar, and closed with its OK.
    QVERIFY(Person->Click(window, StatusBarPlace));
    const QString about = Person->WaitForWindow("About...", StepMilliseconds);
    QVERIFY2(!about.isEmpty(), "the About box did not show");
    QVERIFY2(PressReturnTillGone(about, "About..."), "the About box did not close");

    // The first peer was accepted first; its reset shows the error box, captioned with the
    // application title.
    peers.Reset(0);
    const QString box = Person->WaitForWindow("Parlvox", StepMilliseconds);
    QVERIFY2(!box.isEmpty(), "the reset's error box did not show");
    QVERIFY2(PressReturnTillGone(box, "Parlvox"), "the error box did not close");

    // Every peer leaves: the program ends its side of each, those still queued included.
    for (int leaving = 1; leaving < Peers; ++leaving) peers.Close(leaving);
    const int leftOpen = 64;
    QTRY_VERIFY_WITH_TIMEOUT(OpenDescriptorsOf(pid) < leftOpen, 6 * StepMilliseconds);
    QTRY_VERIFY_WITH_TIMEOUT(!KernelListsSocket(CloseWait, port, 0), 3 * StepMilliseconds);

    // A newcomer is served: its line is logged.
    peers.Connect(Peers, port);
    QTRY_VERIFY_WITH_TIMEOUT(peers.Writable(Peers), StepMilliseconds);
    QCOMPARE(::send(peers.Descriptor(Peers), "Bob: hello", 10, MSG_NOSIGNAL), ssize_t(10));
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(Ann->FilePath("Ann.txt")), QByteArray("Bob: hello\r\n"),
                              StepMilliseconds);
    QVERIFY(Ann->Running());
  }

 private:
  // Closes the box by its default button, as a person does; whether no window of its name
  // shows any more.
  bool PressReturnTillGone(const QString& box, const QString& name) {
    return Person->Press(box, "Return") &&
           QTest::qWaitFor([&] { return Person->WindowsNamed(name).isEmpty(); }, StepMilliseconds);
  }

  TXServer XServer;
  std::unique_ptr<TPerson> Person;
  // A program in a folder of its own for each row.
  std::unique_ptr<TProgramProcess> Ann;
};

QTEST_GUILESS_MAIN(TFullTableTest)
#include "tst_FullTable.moc"
