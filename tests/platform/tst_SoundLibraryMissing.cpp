// The sound library is loaded by the first open. Where it cannot be loaded, every open says
// so and the player stays usable: the library is hidden here behind an empty file, in a
// mount namespace of this process alone (which needs root; the test is skipped otherwise).

#include <sched.h>
#include <sys/mount.h>

#include <QCoreApplication>
#include <QtTest>
#include <cstdio>

#include "MediaPlayer.h"

namespace {

constexpr const char* SoundLibraryName = "libSDL2_mixer-2.0.so.0";

// Where the system's loader finds the library, from its cache. Read with plain calls: Qt
// may start threads of its own.
QString SoundLibraryPath() {
  FILE* cache = ::popen("ldconfig -p", "r");
  if (cache == nullptr) return {};
  QString path;
  char line[4096];
  while (path.isEmpty() && std::fgets(line, sizeof line, cache) != nullptr) {
    const QByteArray entry = QByteArray(line).trimmed();
    if (entry.startsWith(SoundLibraryName) && entry.contains("=>")) {
      path = QString::fromLocal8Bit(entry.mid(entry.indexOf("=>") + 2).trimmed());
    }
  }
  ::pclose(cache);
  return path;
}

// Must run before the process has a second thread: a mount namespace cannot be entered by
// one thread of several. Returns why the library is still there, or nothing.
QString HideSoundLibrary() {
  const QString path = SoundLibraryPath();
  if (path.isEmpty()) return QStringLiteral("the loader's cache names no sound library");
  if (::unshare(CLONE_NEWNS) != 0) return QStringLiteral("no mount namespace (not root?)");
  // Nothing mounted here reaches the rest of the system.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("/dev/null", QFile::encodeName(path).constData(), nullptr, MS_BIND, nullptr) != 0) {
    return QStringLiteral("cannot hide %1").arg(path);
  }
  return {};
}

QString NotHidden;

}  // namespace

class TSoundLibraryMissingTest : public QObject {
  Q_OBJECT

 private slots:
  void EveryOpenSaysWhy() {
    if (!NotHidden.isEmpty()) QSKIP(qPrintable(NotHidden));
    TMediaPlayer player;
    player.SetFileName(QFile::encodeName(QFINDTESTDATA("tst_SoundLibraryMissing.cpp")));
    for (int open = 0; open < 2; ++open) {
      try {
        player.Open();
        QFAIL("the open succeeded without the library");
      } catch (const std::runtime_error& error) {
        const QString text = QString::fromUtf8(error.what());
        QVERIFY2(text.startsWith(QStringLiteral("Cannot load the sound library %1: ")
                                     .arg(QString::fromLatin1(SoundLibraryName))),
                 qPrintable(text));
      }
    }
    player.Play();
    QVERIFY(!player.Playing());
  }
};

int main(int argc, char** argv) {
  NotHidden = HideSoundLibrary();
  QCoreApplication application(argc, argv);
  TSoundLibraryMissingTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_SoundLibraryMissing.moc"
