#pragma once

// A Wayland compositor of the test's own, headless, in a runtime folder of its own, and the
// protocol a program speaks to it as libwayland prints it (WAYLAND_DEBUG=1 on its standard
// error): weston, the reference compositor, which leaves the title bar to the program, and
// sway, which offers xdg-activation and gives the focus to each new window.

#include <unistd.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "TestProgram.h"

enum class TCompositorKind { Weston, Sway };

class TCompositor {
 public:
  explicit TCompositor(TCompositorKind kind) : Kind(kind) {}
  ~TCompositor() { End(); }
  TCompositor(const TCompositor&) = delete;
  TCompositor& operator=(const TCompositor&) = delete;

  // Starts it and waits for its socket; false when it did not come.
  bool Start() {
    if (!Runtime.isValid()) return false;
    QFile::setPermissions(Runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("DISPLAY");
    environment.insert("XDG_RUNTIME_DIR", Runtime.path());
    if (Kind == TCompositorKind::Weston) {
      Process.setProgram("weston");
      // The pixman renderer draws what a screen would show; the noop one would keep nothing.
      Process.setArguments({"--backend=headless-backend.so", "--use-pixman", "--socket=wayland-0",
                            "--idle-time=0", "--width=1024", "--height=768"});
    } else {
      StartSwayIn(environment);
    }
    Process.setProcessEnvironment(environment);
    Process.setProcessChannelMode(QProcess::MergedChannels);
    Process.start();
    if (!Process.waitForStarted(ProgramStartMilliseconds)) return false;
    return QTest::qWaitFor([this] { return !Socket().isEmpty() || !Running(); },
                           ProgramStartMilliseconds) &&
           Running();
  }

  bool Running() const { return Process.state() == QProcess::Running; }

  // What a client needs to reach it with Qt's Wayland platform.
  QProcessEnvironment ClientEnvironment() const {
    QProcessEnvironment environment;
    environment.insert("XDG_RUNTIME_DIR", Runtime.path());
    environment.insert("WAYLAND_DISPLAY", Socket());
    environment.insert("QT_QPA_PLATFORM", "wayland");
    environment.insert("DISPLAY", "");
    return environment;
  }

  // A client of its own besides the program, as another program's window.
  bool StartClient(QProcess& client, const QString& program) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(ClientEnvironment());
    client.setProcessEnvironment(environment);
    client.start(program, {});
    return client.waitForStarted(ProgramStartMilliseconds);
  }

  QByteArray Output() { return Process.isOpen() ? Process.readAll() : QByteArray(); }

  void End() {
    if (Process.state() == QProcess::NotRunning) return;
    Process.terminate();
    if (!Process.waitForFinished(EndMilliseconds)) {
      Process.kill();
      Process.waitForFinished(EndMilliseconds);
    }
  }

 private:
  static constexpr int EndMilliseconds = 5000;

  // sway refuses to run as root: under root it runs as nobody, in a folder nobody owns.
  void StartSwayIn(QProcessEnvironment& environment) {
    const QString config = Runtime.filePath("config");
    QFile(config).open(QIODevice::WriteOnly);
    environment.insert("WLR_BACKENDS", "headless");
    environment.insert("WLR_RENDERER", "pixman");
    environment.insert("WLR_LIBINPUT_NO_DEVICES", "1");
    environment.insert("HOME", Runtime.path());
    const QStringList sway{"sway", "--config", config};
    if (geteuid() != 0) {
      Process.setProgram(sway.front());
      Process.setArguments(sway.mid(1));
      return;
    }
    QProcess::execute("chown", {"nobody:nogroup", Runtime.path(), config});
    Process.setProgram("setpriv");
    Process.setArguments(QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups"} + sway);
  }

  // The socket's name once the compositor made it.
  QString Socket() const {
    const QStringList sockets =
        QDir(Runtime.path()).entryList({"wayland-*"}, QDir::System | QDir::Files);
    for (const QString& name : sockets) {
      if (!name.endsWith(".lock")) return name;
    }
    return {};
  }

  TCompositorKind Kind;
  QTemporaryDir Runtime;
  QProcess Process;
};

// One line of the protocol as libwayland prints it:
//   [1288098.472]  -> wl_surface@7.attach(wl_buffer@24, 0, 0)
// a request when the arrow is there, else an event.
struct TProtocolLine {
  double Milliseconds = 0;
  bool Request = false;
  QString Object;  // "wl_surface@7"
  QString Message;
  QString Arguments;
};

inline QList<TProtocolLine> ProtocolLines(const QByteArray& output) {
  static const QRegularExpression pattern(
      QStringLiteral(R"(^\[\s*([0-9.]+)\]\s+(-> )?([a-z_0-9]+@[0-9]+)\.([a-z_0-9]+)\((.*)\)$)"));
  QList<TProtocolLine> lines;
  for (const QByteArray& text : output.split('\n')) {
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(text));
    if (!match.hasMatch()) continue;
    lines.append({match.captured(1).toDouble(), !match.captured(2).isEmpty(), match.captured(3),
                  match.captured(4), match.captured(5)});
  }
  return lines;
}

// The object a request made: "xdg_surface@14.get_toplevel(new id xdg_toplevel@15)" made
// "xdg_toplevel@15".
inline QString NewObject(const TProtocolLine& line) {
  static const QRegularExpression pattern(QStringLiteral(R"(new id ([a-z_0-9]+@[0-9]+))"));
  return pattern.match(line.Arguments).captured(1);
}

// A damage_buffer request's rectangle.
inline QRect DamagedRect(const TProtocolLine& line) {
  const QStringList numbers = line.Arguments.split(QStringLiteral(", "));
  if (numbers.size() != 4) return {};
  return {numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt()};
}
