// The autostart entry as the desktop reads it at login: written into an XDG_CONFIG_HOME of
// the test's own, accepted by desktop-file-validate, and started by GLib's launcher (gio
// launch), which reads its Exec as every desktop does: the program started is a script that
// leaves a mark beside the path it was started by. An install's launcher is what it starts
// where the program runs from an install.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <stdexcept>

#include "AutostartEntry.h"
#include "TestFiles.h"

namespace {

constexpr int ToolMilliseconds = 15000;

// A program that leaves "<path it was started by>.started".
bool WriteProgram(const QString& path) {
  return QDir().mkpath(QFileInfo(path).path()) &&
         WriteFile(path, "#!/bin/sh\necho started > \"$0.started\"\n") &&
         QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
}

// A tool's exit code (-1 when it did not end by itself) and all it printed.
std::pair<int, QByteArray> Run(const QString& program, const QStringList& arguments) {
  QProcess tool;
  tool.setProcessChannelMode(QProcess::MergedChannels);
  tool.start(program, arguments);
  const bool ended = tool.waitForFinished(ToolMilliseconds);
  const int code = ended && tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
  return {code, tool.readAll()};
}

}  // namespace

class TAutostartEntryTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    Home = std::make_unique<QTemporaryDir>();
    QVERIFY(Home->isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Home->filePath("config")));
  }
  void cleanup() { Home.reset(); }

  // The program as a folder of its own holds it, and as an install lays it out: the
  // executable in PREFIX/lib/parlvox, the launcher PREFIX/bin/parlvox a relative link to it.
  void EntryStartsTheProgram_data() {
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("launcher");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("started");
    QTest::newRow("a folder of its own") << "tools/parlvox"
                                         << ""
                                         << ""
                                         << "tools/parlvox";
    // GLib looks for the program before it reads "%%" as "%", so no "%" here.
    QTest::newRow("characters that quoting uses") << "my tools/a \"b\" `c` $HOME \\d/parlvox"
                                                  << ""
                                                  << ""
                                                  << "my tools/a \"b\" `c` $HOME \\d/parlvox";
    QTest::newRow("installed") << "prefix/lib/parlvox/parlvox"
                               << "prefix/bin/parlvox"
                               << "../lib/parlvox/parlvox"
                               << "prefix/bin/parlvox";
    QTest::newRow("a launcher of another program") << "prefix/lib/parlvox/parlvox"
                                                   << "prefix/bin/parlvox"
                                                   << "../lib/other/parlvox"
                                                   << "prefix/lib/parlvox/parlvox";
  }
  void EntryStartsTheProgram() {
    QFETCH(QString, executable);
    QFETCH(QString, launcher);
    QFETCH(QString, link);
    QFETCH(QString, started);
    const QString program = Home->filePath(executable);
    QVERIFY(WriteProgram(program));
    if (!launcher.isEmpty()) {
      QVERIFY(WriteProgram(QDir(Home->filePath("prefix/lib")).filePath("other/parlvox")));
      QVERIFY(QDir().mkpath(QFileInfo(Home->filePath(launcher)).path()));
      QVERIFY(QFile::link(link, Home->filePath(launcher)));
    }
    const TAutostartEntry entry(QStringLiteral("org.example.Parlvox"), program);
    QCOMPARE(entry.Path(), Home->filePath("config/autostart/org.example.Parlvox.desktop"));
    QVERIFY(!entry.Exists());
    entry.Write();
    QVERIFY(entry.Exists());

    const auto [validated, complaints] =
        Run(QStringLiteral("desktop-file-validate"), {entry.Path()});
    QVERIFY2(validated == 0 && complaints.isEmpty(), complaints.constData());
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty(),
             "gio is missing; make test-deps installs libglib2.0-bin");
    const auto [launched, said] = Run(QStringLiteral("gio"), {"launch", entry.Path()});
    QVERIFY2(launched == 0, said.constData());
    QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo::exists(Home->filePath(started) + ".started"),
                              ReadFile(entry.Path()).constData(), ToolMilliseconds);

    entry.Remove();
    QVERIFY(!entry.Exists());
    entry.Remove();
  }

  // A folder that cannot be made is the user's error, named with the entry's path.
  void UnwritableFolderIsAnError() {
    QVERIFY(WriteFile(Home->filePath("config"), "a file where the folder would be"));
    const TAutostartEntry entry(QStringLiteral("org.example.Parlvox"), Home->filePath("parlvox"));
    try {
      entry.Write();
      QFAIL("no error");
    } catch (const std::runtime_error& error) {
      QCOMPARE(QString::fromUtf8(error.what()), "Cannot create file " + entry.Path());
    }
    QVERIFY(!entry.Exists());
  }

 private:
  std::unique_ptr<QTemporaryDir> Home;
};

QTEST_GUILESS_MAIN(TAutostartEntryTest)
#include "tst_AutostartEntry.moc"
