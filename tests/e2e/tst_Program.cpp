// The built program as a user runs it: copied into a folder of its own with its own settings
// file, started as a process, and talked to over loopback by raw peers.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <vector>

#include "TestFiles.h"
#include "TestPeers.h"

namespace {

// Every wait is bounded by this; a healthy run needs a small part of it.
constexpr int WaitMilliseconds = 5000;
// Starting the program may take a while on a loaded machine.
constexpr int StartMilliseconds = 15000;

QByteArray SettingsText(const QByteArray& thisName, quint16 port) {
  return "[Parlvox]\r\nThisName=" + thisName + "\r\nLog=1\r\nPort=" + QByteArray::number(port) +
         "\r\n";
}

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

// One copy of the program in a temporary folder.
class TRunningCopy {
 public:
  bool Start(const QByteArray& thisName) {
    if (!Dir.isValid()) return false;
    Port = FreePort();
    const QString executable = Dir.filePath(QFileInfo(PARLVOX_EXECUTABLE).fileName());
    if (Port == 0 || !QFile::copy(PARLVOX_EXECUTABLE, executable)) return false;
    if (!WriteFile(executable + ".ini", SettingsText(thisName, Port))) return false;
    Process.setProgram(executable);
    Process.setWorkingDirectory(Dir.path());
    Process.setProcessEnvironment(Environment());
    Process.setProcessChannelMode(QProcess::MergedChannels);
    Process.start();
    return Process.waitForStarted(StartMilliseconds);
  }

  // A peer connected to the program's listener; retried until the program listens.
  std::unique_ptr<TRawPeer> ConnectPeer() {
    auto peer = std::make_unique<TRawPeer>();
    const bool connected = QTest::qWaitFor(
        [&] { return Process.state() == QProcess::Running && peer->TryConnect(Port); },
        StartMilliseconds);
    return connected ? std::move(peer) : nullptr;
  }

  QString FilePath(const QString& name) const { return Dir.filePath(name); }

  // Asks the program to end, and forces it when it does not.
  bool End() {
    if (Process.state() == QProcess::NotRunning) return true;
    Process.terminate();
    if (Process.waitForFinished(WaitMilliseconds)) return true;
    Process.kill();
    return Process.waitForFinished(WaitMilliseconds);
  }

  // What the program printed, to explain a failure.
  QByteArray Output() { return Process.readAll(); }

 private:
  QProcessEnvironment Environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("SDL_AUDIODRIVER", "disk");
    environment.insert("SDL_DISKAUDIOFILE", Dir.filePath("sound.raw"));
    return environment;
  }

  QTemporaryDir Dir;
  quint16 Port = 0;
  QProcess Process;
};

}  // namespace

class TProgramTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { Copy = std::make_unique<TRunningCopy>(); }

  void cleanup() {
    Copy->End();
    if (QTest::currentTestFailed()) qWarning("Program output:\n%s", Copy->Output().constData());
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
    const QString log = Copy->FilePath(logName);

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
    const QString log = Copy->FilePath("Ann.txt");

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
    QVERIFY(Copy->End());
    for (const auto& peer : Peers) {
      QTRY_VERIFY_WITH_TIMEOUT(peer->IsClosed(), WaitMilliseconds);
      QCOMPARE(peer->Received, QByteArray());
    }
  }

  std::unique_ptr<TRunningCopy> Copy;
  std::vector<std::unique_ptr<TRawPeer>> Peers;
};

QTEST_GUILESS_MAIN(TProgramTest)
#include "tst_Program.moc"
