// The built program as a user runs it: copied into a folder of its own with its own settings
// file, started as a process, and talked to over loopback by raw peers.

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <csignal>
#include <memory>
#include <vector>

#include "TestFiles.h"
#include "TestPeers.h"
#include "TestProgram.h"

namespace {

// Every wait is bounded by this; a healthy run needs a small part of it.
constexpr int WaitMilliseconds = 5000;

// A raw peer on loopback that keeps every byte the program sends it.
class TRawPeer {
 public:
  TRawPeer() {
    QObject::connect(&Socket, &QTcpSocket::readyRead, [this] { Received += Socket.readAll(); });
  }

  bool TryConnect(quint16 port) {
    Socket.abort();
    Socket.connectToHost(QHostAddress::LocalHost, port);
    return Socket.waitForConnected(1000);
  }
  void Send(const QByteArray& text) {
    Socket.write(text);
    Socket.flush();
  }
  bool IsClosed() const { return Socket.state() == QAbstractSocket::UnconnectedState; }

  QTcpSocket Socket;
  QByteArray Received;
};

// Hides /proc behind an empty file system in a mount namespace of the calling process's own,
// as some sandboxes do; false when the system does not allow it.
bool HideProc() {
  return ::unshare(CLONE_NEWNS) == 0 &&
         ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount("none", "/proc", "tmpfs", 0, nullptr) == 0;
}

// Whether this system lets a process hide /proc for itself: tried in a child.
bool ProcCanBeHidden() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(HideProc() ? 0 : 1);
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// One copy of the program on a port of its own, on the offscreen platform.
class TWindowsInProcess {
 public:
  bool Start(const QByteArray& thisName) {
    Port = FreePort();
    if (Port == 0) return false;
    QProcessEnvironment offscreen;
    offscreen.insert("QT_QPA_PLATFORM", "offscreen");
    return Program.Start(LoggingSettings(thisName, Port), offscreen);
  }

  // A peer connected to the program's listener; retried until the program listens.
  std::unique_ptr<TRawPeer> ConnectPeer() {
    auto peer = std::make_unique<TRawPeer>();
    const bool connected = QTest::qWaitFor(
        [&] { return Program.Running() && peer->TryConnect(Port); }, ProgramStartMilliseconds);
    return connected ? std::move(peer) : nullptr;
  }

  TProgramProcess Program{PARLVOX_EXECUTABLE};

 private:
  quint16 Port = 0;
};

}  // namespace

class TProgramTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { Copy = std::make_unique<TWindowsInProcess>(); }

  void cleanup() {
    Copy->Program.End();
    if (QTest::currentTestFailed())
      qWarning("Program output:\n%s", Copy->Program.Output().constData());
    Peers.clear();
    Copy.reset();
  }

  // Each received text is logged at once as one more line, its bytes unchanged, in the file
  // named after the user in the program's folder.
  void LogsEveryReceivedText_data() {
    QTest::addColumn<QByteArray>("thisName");
    QTest::addColumn<QString>("logName");
    QTest::newRow("named") << QByteArray("Ann") << QStringLiteral("Ann.txt");
    QTest::newRow("no name") << QByteArray() << QStringLiteral(".txt");
    QTest::newRow("code page 1252 name") << QByteArray("Zo\xEB") << QStringLiteral("Zo\u00EB.txt");
  }
  void LogsEveryReceivedText() {
    QFETCH(QByteArray, thisName);
    QFETCH(QString, logName);
    QVERIFY(Copy->Start(thisName));
    TRawPeer* bob = AddPeer();
    QVERIFY(bob);
    const QString log = Copy->Program.FilePath(logName);

    bob->Send("Bob: hi");
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(log), QByteArray("Bob: hi\r\n"), WaitMilliseconds);
    // Waiting for each line keeps two texts from arriving as one.
    bob->Send("Bob: how are you?");
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(log), QByteArray("Bob: hi\r\nBob: how are you?\r\n"),
                              WaitMilliseconds);
    // CR LF inside a text stays as it came: the line holds every byte but 0 as sent.
    bob->Send(AllNonZeroBytes());
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(log),
                              "Bob: hi\r\nBob: how are you?\r\n" + AllNonZeroBytes() + "\r\n",
                              WaitMilliseconds);

    EndAndCheckPeers();
  }

  // Peers connected at the same time are all heard, the first one still after the second.
  void HearsPeersAtOnce() {
    QVERIFY(Copy->Start("Ann"));
    TRawPeer* bob = AddPeer();
    QVERIFY(bob);
    TRawPeer* cy = AddPeer();
    QVERIFY(cy);
    const QString log = Copy->Program.FilePath("Ann.txt");

    bob->Send("Bob: one");
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(log), QByteArray("Bob: one\r\n"), WaitMilliseconds);
    cy->Send("Cy: two");
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(log), QByteArray("Bob: one\r\nCy: two\r\n"),
                              WaitMilliseconds);
    bob->Send("Bob: three");
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(log), QByteArray("Bob: one\r\nCy: two\r\nBob: three\r\n"),
                              WaitMilliseconds);

    EndAndCheckPeers();
  }

  // A sandbox without /proc: the program counts its free descriptors without it, and serves.
  void ServesPeersWithoutProc() {
    if (!ProcCanBeHidden()) QSKIP("this system gives a process no mount namespace of its own");
    Copy->Program.ChildSetup = [] {
      if (!HideProc()) ::_exit(1);
    };
    QVERIFY(Copy->Start("Ann"));
    TRawPeer* bob = AddPeer();
    QVERIFY(bob);
    bob->Send("Bob: hi");
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(Copy->Program.FilePath("Ann.txt")),
                              QByteArray("Bob: hi\r\n"), WaitMilliseconds);
    EndAndCheckPeers();
  }

  // Started under nohup, the program stays when its terminal hangs up, and still serves.
  void IgnoredHangUpStaysIgnored() {
    Copy->Program.ChildSetup = [] { std::signal(SIGHUP, SIG_IGN); };
    QVERIFY(Copy->Start("Ann"));
    TRawPeer* bob = AddPeer();
    QVERIFY(bob);
    // The signals the program ignores, and those it catches, as the system lists them.
    QByteArray ignored;
    QByteArray caught;
    const QString status = QStringLiteral("/proc/%1/status").arg(Copy->Program.ProcessId());
    for (const QByteArray& line : ReadFile(status).split('\n')) {
      if (line.startsWith("SigIgn:")) ignored = line.mid(7).trimmed();
      if (line.startsWith("SigCgt:")) caught = line.mid(7).trimmed();
    }
    const auto has = [](const QByteArray& mask, int signal) {
      return (mask.toULongLong(nullptr, 16) >> (signal - 1) & 1) != 0;
    };
    QVERIFY2(has(ignored, SIGHUP) && !has(caught, SIGHUP), ignored + ' ' + caught);
    QVERIFY2(has(caught, SIGINT) && has(caught, SIGTERM), caught);
    QCOMPARE(::kill(pid_t(Copy->Program.ProcessId()), SIGHUP), 0);
    bob->Send("Bob: still there?");
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(Copy->Program.FilePath("Ann.txt")),
                              QByteArray("Bob: still there?\r\n"), WaitMilliseconds);
    QVERIFY(Copy->Program.Running());
    EndAndCheckPeers();
  }

 private:
  // Null when the program never took the connection.
  TRawPeer* AddPeer() {
    auto peer = Copy->ConnectPeer();
    if (!peer) return nullptr;
    Peers.push_back(std::move(peer));
    return Peers.back().get();
  }

  // The program sends only what its user types, so the peers got nothing; when it ends they
  // see their connections close.
  void EndAndCheckPeers() {
    QVERIFY(Copy->Program.End());
    for (const auto& peer : Peers) {
      QTRY_VERIFY_WITH_TIMEOUT(peer->IsClosed(), WaitMilliseconds);
      QCOMPARE(peer->Received, QByteArray());
    }
  }

  std::unique_ptr<TWindowsInProcess> Copy;
  std::vector<std::unique_ptr<TRawPeer>> Peers;
};

QTEST_GUILESS_MAIN(TProgramTest)
#include "tst_Program.moc"
