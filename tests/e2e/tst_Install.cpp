// The program as a user installs it: `make install` into a PREFIX of its own, the desktop
// entry and the metainfo checked by their validators, the installed launcher started as a
// process, and `make uninstall`, which leaves the user's own files.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "AutostartEntry.h"
#include "TestFiles.h"
#include "TestPeers.h"

namespace {

// Every wait is bounded by this; a healthy run needs a small part of it.
constexpr int WaitMilliseconds = 5000;
// Starting the program, or make, may take a while on a loaded machine.
constexpr int StartMilliseconds = 15000;
constexpr int MakeMilliseconds = 120000;

const QString AppId = QStringLiteral("org.example.Parlvox");
const QString ProgramFolder = QStringLiteral("lib/parlvox");

// What install puts below PREFIX, sorted.
const QStringList InstalledFiles{
    QStringLiteral("bin/parlvox"),
    QStringLiteral("lib/firewalld/services/parlvox.xml"),
    QStringLiteral("lib/parlvox/parlvox"),
    QStringLiteral("share/applications/org.example.Parlvox.desktop"),
    QStringLiteral("share/doc/parlvox/LICENSE"),
    QStringLiteral("share/icons/hicolor/scalable/apps/org.example.Parlvox.svg"),
    QStringLiteral("share/metainfo/org.example.Parlvox.metainfo.xml"),
};

// Every file and link below the folder, by its path relative to it, sorted.
QStringList FilesBelow(const QString& folder) {
  QStringList files;
  QDirIterator entries(folder, QDir::Files | QDir::System | QDir::Hidden,
                       QDirIterator::Subdirectories);
  while (entries.hasNext()) files.append(QDir(folder).relativeFilePath(entries.next()));
  files.sort();
  return files;
}

// A command's exit code (-1 when it did not end by itself) and all it printed.
struct TRun {
  int ExitCode = -1;
  QByteArray Output;
};

TRun Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Under `make test` these name the outer make's job slots, which are not ours.
  for (const char* name : {"MAKEFLAGS", "MFLAGS", "MAKELEVEL"}) environment.remove(name);
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  TRun run;
  if (process.waitForFinished(MakeMilliseconds) && process.exitStatus() == QProcess::NormalExit)
    run.ExitCode = process.exitCode();
  run.Output = process.readAll();
  return run;
}

TRun Make(const QString& target, const QString& prefix) {
  return Run(QStringLiteral("make"),
             {QStringLiteral("-C"), QStringLiteral(PARLVOX_SOURCE_DIR), target,
              QStringLiteral("PREFIX=") + prefix,
              QStringLiteral("BUILD_DIR=") + QStringLiteral(PARLVOX_BUILD_DIR)});
}

// The value of a key in the desktop entry's main group.
QString DesktopEntryValue(const QString& path, const QString& key) {
  const QList<QByteArray> lines = ReadFile(path).split('\n');
  for (const QByteArray& line : lines) {
    if (line.startsWith(key.toUtf8() + '=')) return QString::fromUtf8(line.mid(key.size() + 1));
  }
  return QString();
}

}  // namespace

class TInstallTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    Prefix = std::make_unique<QTemporaryDir>();
    QVERIFY(Prefix->isValid());
    const TRun install = Make(QStringLiteral("install"), Prefix->path());
    QVERIFY2(install.ExitCode == 0, install.Output.constData());
  }
  void cleanup() { Prefix.reset(); }

  void InstallsItsFilesOnly() {
    QCOMPARE(FilesBelow(Prefix->path()), InstalledFiles);
    const QFileInfo launcher(Path("bin/parlvox"));
    QVERIFY(launcher.isSymLink());
    QCOMPARE(launcher.canonicalFilePath(),
             QFileInfo(Path("lib/parlvox/parlvox")).canonicalFilePath());
    QVERIFY(launcher.isExecutable());
    QCOMPARE(ReadFile(Path("share/doc/parlvox/LICENSE")),
             ReadFile(QStringLiteral(PARLVOX_SOURCE_DIR "/LICENSE")));
  }

  // The desktop entry starts the launcher and names the icon installed; the desktop's tools
  // accept it and the metainfo without a word.
  void DesktopFilesAreValid_data() {
    QTest::addColumn<QString>("validator");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("file");
    QTest::newRow("desktop entry") << QStringLiteral("desktop-file-validate") << QStringList()
                                   << "share/applications/" + AppId + ".desktop";
    QTest::newRow("metainfo") << QStringLiteral("appstreamcli")
                              << QStringList{QStringLiteral("validate"), QStringLiteral("--no-net")}
                              << "share/metainfo/" + AppId + ".metainfo.xml";
  }
  void DesktopFilesAreValid() {
    QFETCH(QString, validator);
    QFETCH(QStringList, options);
    QFETCH(QString, file);
    QVERIFY2(!QStandardPaths::findExecutable(validator).isEmpty(),
             qPrintable(validator + " is missing; make deps installs it"));
    const TRun run = Run(validator, options << Path(file));
    QVERIFY2(run.ExitCode == 0, run.Output.constData());
    if (validator == QStringLiteral("desktop-file-validate")) QCOMPARE(run.Output, QByteArray());
  }

  void DesktopEntryNamesTheInstalledFiles() {
    const QString entry = Path("share/applications/" + AppId + ".desktop");
    QCOMPARE(DesktopEntryValue(entry, QStringLiteral("Exec")), '"' + Path("bin/parlvox") + '"');
    QCOMPARE(DesktopEntryValue(entry, QStringLiteral("Icon")), AppId);
    QVERIFY(QFileInfo::exists(Path("share/icons/hicolor/scalable/apps/" + AppId + ".svg")));
    // The class that Qt gives the window on X11 (xprop WM_CLASS): the executable's name.
    QCOMPARE(DesktopEntryValue(entry, QStringLiteral("StartupWMClass")), QStringLiteral("parlvox"));
    QVERIFY(ReadFile(Path("share/metainfo/" + AppId + ".metainfo.xml"))
                .contains("<launchable type=\"desktop-id\">" + AppId.toUtf8() + ".desktop<"));
    // Start at login starts what the menu entry starts: the launcher, found from the
    // installed executable.
    QCOMPARE(TAutostartEntry::ProgramToStart(Path(ProgramFolder + "/parlvox")),
             Path("bin/parlvox"));
  }

  // Started by its launcher from any folder, the program reads its settings beside the
  // installed executable, listens on the port stored there and writes its log there.
  void LauncherStartsTheInstalledProgram() {
    const quint16 port = FreePort();
    QVERIFY(port != 0);
    QVERIFY(WriteFile(
        Path(ProgramFolder + "/parlvox.ini"),
        "[Parlvox]\r\nThisName=Ann\r\nLog=1\r\nPort=" + QByteArray::number(port) + "\r\n"));
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("SDL_AUDIODRIVER", "disk");
    environment.insert("SDL_DISKAUDIOFILE", elsewhere.filePath("sound.raw"));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(elsewhere.path());
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(Path("bin/parlvox"), {});
    QVERIFY(program.waitForStarted(StartMilliseconds));

    std::unique_ptr<QTcpSocket> peer;
    const bool listening = QTest::qWaitFor(
        [&] {
          if (program.state() != QProcess::Running) return false;
          peer = ConnectRawPeer(port);
          return peer != nullptr;
        },
        StartMilliseconds);
    QVERIFY2(listening, program.readAll().constData());
    peer->write("Bob: hi");
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(Path(ProgramFolder + "/Ann.txt")), QByteArray("Bob: hi\r\n"),
                              WaitMilliseconds);
    QCOMPARE(FilesBelow(elsewhere.path()), QStringList());

    program.terminate();
    if (!program.waitForFinished(WaitMilliseconds)) {
      program.kill();
      program.waitForFinished(WaitMilliseconds);
    }
  }

  // Uninstall takes away what install put down; the settings, favourites and logs that the
  // user has beside the executable stay, and so does their folder. Without them the program's
  // folder goes too.
  void UninstallKeepsTheUsersFiles_data() {
    QTest::addColumn<QStringList>("userFiles");
    QTest::newRow("settings, favourites and a log") << QStringList{
        QStringLiteral("Ann.txt"), QStringLiteral("parlvox.fav"), QStringLiteral("parlvox.ini")};
    QTest::newRow("none") << QStringList();
  }
  void UninstallKeepsTheUsersFiles() {
    QFETCH(QStringList, userFiles);
    QStringList kept;
    for (const QString& name : userFiles) {
      QVERIFY(WriteFile(Path(ProgramFolder + '/' + name), "kept: " + name.toUtf8()));
      kept.append(ProgramFolder + '/' + name);
    }
    const TRun uninstall = Make(QStringLiteral("uninstall"), Prefix->path());
    QVERIFY2(uninstall.ExitCode == 0, uninstall.Output.constData());
    QCOMPARE(FilesBelow(Prefix->path()), kept);
    for (const QString& name : userFiles)
      QCOMPARE(ReadFile(Path(ProgramFolder + '/' + name)), "kept: " + name.toUtf8());
    QCOMPARE(QFileInfo::exists(Path(ProgramFolder)), !userFiles.isEmpty());
  }

 private:
  QString Path(const QString& relative) const { return Prefix->filePath(relative); }

  std::unique_ptr<QTemporaryDir> Prefix;
};

QTEST_GUILESS_MAIN(TInstallTest)
#include "tst_Install.moc"
