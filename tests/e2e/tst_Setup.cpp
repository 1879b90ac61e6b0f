// The set-up that `make run` and `make test` do, with apt-get, dpkg-query, id and sudo
// stood in for by scripts on a PATH of their own: which packages each asks for, and what a
// user without root and without sudo is told.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "TestFiles.h"

namespace {

constexpr int MakeMilliseconds = 60000;

// What only the tests need; the program's build and run ask for none of them.
const QList<QByteArray> TestOnlyPackages{"xvfb",
                                         "xdotool",
                                         "x11-utils",
                                         "openbox",
                                         "desktop-file-utils",
                                         "appstream",
                                         "clang",
                                         "libclang-rt-14-dev",
                                         "libbenchmark-dev",
                                         "clang-format",
                                         "clang-tidy",
                                         "at-spi2-core",
                                         "python3-pyatspi",
                                         "dbus-daemon",
                                         "weston",
                                         "sway",
                                         "iproute2",
                                         "nftables",
                                         "dbus-x11",
                                         "orca",
                                         "speech-dispatcher",
                                         "trayer",
                                         "libglib2.0-bin"};
const QList<QByteArray> RunPackages{"cmake",
                                    "ninja-build",
                                    "g++",
                                    "pkgconf",
                                    "qt6-base-dev",
                                    "qt6-svg-dev",
                                    "libsdl2-mixer-dev",
                                    "libxcb1-dev",
                                    "qt6-base-private-dev",
                                    "libwayland-dev",
                                    "wayland-protocols",
                                    "qt6-wayland",
                                    "fonts-liberation2"};

// A machine of the test's making: the packages dpkg knows as installed, the user's id, and
// whether sudo is there. apt-get and sudo write what they were asked to a log.
class TFakeMachine {
 public:
  TFakeMachine(const QList<QByteArray>& installed, int userId, bool withSudo) {
    QByteArray names;
    for (const QByteArray& name : installed) names += name + "\n";
    const QByteArray dir = Dir.path().toUtf8();
    Ready = WriteFile(Dir.filePath("installed"), names) &&
            Script("dpkg-query",
                   "for p; do :; done\n"
                   "while read -r name; do\n"
                   "  [ \"$name\" = \"$p\" ] && { printf 'install ok installed'; exit 0; }\n"
                   "done < " +
                       dir +
                       "/installed\n"
                       "exit 1\n") &&
            Script("apt-get", "echo \"apt-get $*\" >> " + dir + "/log\n") &&
            Script("id", "echo " + QByteArray::number(userId) + "\n") &&
            (!withSudo || Script("sudo", "echo sudo >> " + dir + "/log\n\"$@\"\n"));
  }

  // Runs make's target in the source folder with only the stand-ins on PATH.
  int Make(const QString& target) {
    QProcess process;
    QProcessEnvironment environment;
    environment.insert("PATH", Dir.path());
    environment.insert("HOME", Dir.path());
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(MakeProgram, {QStringLiteral("--no-print-directory"), QStringLiteral("-C"),
                                QStringLiteral(PARLVOX_SOURCE_DIR), target});
    const bool ended =
        process.waitForFinished(MakeMilliseconds) && process.exitStatus() == QProcess::NormalExit;
    Output = process.readAll();
    return ended ? process.exitCode() : -1;
  }

  // What apt-get and sudo were asked, a line each.
  QByteArray Log() const { return ReadFile(Dir.filePath("log")); }

  static inline const QString MakeProgram = QStandardPaths::findExecutable("make");
  bool Ready = false;
  QByteArray Output;

 private:
  bool Script(const char* name, const QByteArray& body) {
    const QString path = Dir.filePath(QString::fromLatin1(name));
    return WriteFile(path, "#!/bin/sh\n" + body) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  QTemporaryDir Dir;
};

QList<QByteArray> Words(const QByteArray& line) {
  return line.simplified().split(' ');
}

}  // namespace

class TSetupTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY2(!TFakeMachine::MakeProgram.isEmpty(), "make is not on PATH"); }

  // Root installs what is missing itself, anyone else through sudo: `make run` asks only for
  // what building and running take, `make test` for the test tools too.
  void InstallsWhatIsMissing_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("userId");
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<bool>("testPackages");
    QTest::newRow("run as root") << "deps" << 0 << QByteArray("apt-get update\napt-get install")
                                 << false;
    QTest::newRow("run with sudo")
        << "deps" << 1000 << QByteArray("sudo\napt-get update\nsudo\napt-get install") << false;
    QTest::newRow("test as root") << "test-deps" << 0
                                  << QByteArray("apt-get update\napt-get install") << true;
  }
  void InstallsWhatIsMissing() {
    QFETCH(QString, target);
    QFETCH(int, userId);
    QFETCH(QByteArray, log);
    QFETCH(bool, testPackages);
    TFakeMachine machine({"cmake"}, userId, true);
    QVERIFY(machine.Ready);
    QCOMPARE(machine.Make(target), 0);
    const QList<QByteArray> lines = machine.Log().trimmed().split('\n');
    QVERIFY2(!lines.isEmpty(), machine.Output.constData());
    QList<QByteArray> asked = Words(lines.last());
    QCOMPARE(lines.first(log.count('\n')).join('\n') + '\n' + asked.first(2).join(' '), log);
    QCOMPARE(asked.mid(2, 1), QList<QByteArray>{"-y"});
    asked = asked.mid(3);
    for (const QByteArray& package : RunPackages.mid(1)) QVERIFY2(asked.contains(package), package);
    QVERIFY(!asked.contains("cmake"));
    for (const QByteArray& package : TestOnlyPackages)
      QVERIFY2(asked.contains(package) == testPackages, package);
  }

  // Everything there: nothing to install, nothing asked.
  void NothingMissingAsksNothing() {
    TFakeMachine machine(RunPackages + TestOnlyPackages, 1000, false);
    QVERIFY(machine.Ready);
    QVERIFY2(machine.Make(QStringLiteral("test-deps")) == 0, machine.Output.constData());
    QCOMPARE(machine.Log(), QByteArray());
  }

  // Without root and without sudo, make names the missing packages and the one command to
  // ask for, installs nothing and stops.
  void WithoutRootOrSudoSaysWhatToAskFor() {
    TFakeMachine machine({"cmake", "g++"}, 1000, false);
    QVERIFY(machine.Ready);
    QVERIFY(machine.Make(QStringLiteral("deps")) != 0);
    QCOMPARE(machine.Log(), QByteArray());
    QVERIFY2(machine.Output.contains("These packages are missing: ninja-build pkgconf "
                                     "qt6-base-dev qt6-svg-dev libsdl2-mixer-dev libxcb1-dev "
                                     "qt6-base-private-dev libwayland-dev wayland-protocols "
                                     "qt6-wayland fonts-liberation2\n"),
             machine.Output.constData());
    QVERIFY2(machine.Output.contains("\n  apt-get install -y ninja-build pkgconf qt6-base-dev "
                                     "qt6-svg-dev libsdl2-mixer-dev libxcb1-dev "
                                     "qt6-base-private-dev libwayland-dev wayland-protocols "
                                     "qt6-wayland fonts-liberation2\n"),
             machine.Output.constData());
    QVERIFY(!machine.Output.contains("sudo: not found"));
  }
};

QTEST_GUILESS_MAIN(TSetupTest)
#include "tst_Setup.moc"
