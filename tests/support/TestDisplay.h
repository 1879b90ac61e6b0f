#pragma once

// The built program's windows under an X server of the test's own, and a person at it who
// works them with xdotool's pointer and keys; the kernel's list of sockets, read without
// touching the programs.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTest>
#include <optional>

#include "TestFiles.h"
#include "TestProgram.h"

// Every step but the start-up is bounded by this; a healthy run needs a small part of it.
constexpr int StepMilliseconds = 10000;

// /proc/net/tcp's names of the socket states.
inline const QByteArray Established = "01";
inline const QByteArray Listening = "0A";

// Whether the kernel lists an IPv4 socket in the state with the local and the remote port;
// port 0 stands for any. Reading the list leaves the programs alone, where a probing
// connection would be accepted as a peer.
inline bool KernelListsSocket(const QByteArray& state, quint16 localPort, quint16 remotePort) {
  const auto portIs = [](const QByteArray& address, quint16 port) {
    return port == 0 || address.mid(address.indexOf(':') + 1).toUShort(nullptr, 16) == port;
  };
  for (const QByteArray& line : ReadFile("/proc/net/tcp").split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() > 3 && fields[3] == state && portIs(fields[1], localPort) &&
        portIs(fields[2], remotePort)) {
      return true;
    }
  }
  return false;
}

// The length of the queue of peers that wait for the listener on the port to take them.
inline int ListenQueueOf(quint16 port) {
  for (const QByteArray& line : ReadFile("/proc/net/tcp").split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() > 4 && fields[3] == Listening &&
        fields[1].mid(fields[1].indexOf(':') + 1).toUShort(nullptr, 16) == port) {
      return fields[4].mid(fields[4].indexOf(':') + 1).toInt(nullptr, 16);
    }
  }
  return 0;
}

// A tool run to its end; its standard output when it ended in time with exit code 0.
inline std::optional<QByteArray> RunTool(
    const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  QProcess tool;
  tool.setProcessEnvironment(environment);
  tool.start(program, arguments);
  if (!tool.waitForFinished(StepMilliseconds)) {
    tool.kill();
    tool.waitForFinished(StepMilliseconds);
    return std::nullopt;
  }
  if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) return std::nullopt;
  return tool.readAllStandardOutput();
}

// An X server of the test's own on a display that nothing else uses.
class TXServer {
 public:
  ~TXServer() { End(); }

  // Starts the server on the first free display; the server writes its number down a pipe once
  // it takes clients, so parallel tests each get one of their own. Empty when it did not come.
  QString Start(const QString& program) {
    // Without -noreset the server would start afresh, with its first keyboard map, whenever its
    // last client leaves.
    Process.start(program, {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                            "-noreset"});
    const QDeadlineTimer deadline(ProgramStartMilliseconds);
    while (!Process.canReadLine() && Process.state() != QProcess::NotRunning &&
           !deadline.hasExpired()) {
      Process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
    if (!Process.canReadLine()) return {};
    bool isNumber = false;
    const int number = Process.readLine().trimmed().toInt(&isNumber);
    return isNumber ? QStringLiteral(":%1").arg(number) : QString();
  }

  void End() {
    if (Process.state() == QProcess::NotRunning) return;
    Process.terminate();
    if (!Process.waitForFinished(StepMilliseconds)) {
      Process.kill();
      Process.waitForFinished(StepMilliseconds);
    }
  }

  QByteArray Output() { return Process.isOpen() ? Process.readAllStandardError() : QByteArray(); }

 private:
  QProcess Process;
};

// The pointer and the keyboard of a person at the display, through xdotool.
class TPerson {
 public:
  TPerson(const QString& program, const QString& display) : Program(program) {
    Environment.insert("DISPLAY", display);
    // xdotool reads the text to type in the locale's encoding.
    Environment.insert("LC_ALL", "C.UTF-8");
  }

  // The shown windows with exactly this name.
  QStringList WindowsNamed(const QString& name) const {
    QStringList windows;
    // The names here hold no pattern characters; the search ignores case.
    const auto found = Run({"search", "--onlyvisible", "--name", "^" + name + "$"});
    for (const QByteArray& id : found.value_or(QByteArray()).split('\n')) {
      if (!id.isEmpty() && Name(id) == name) windows.append(QString::fromLatin1(id));
    }
    return windows;
  }

  // The one window with this name, once it shows; empty when none or more than one does.
  QString WaitForWindow(const QString& name, int milliseconds) const {
    QStringList windows;
    const bool shown =
        QTest::qWaitFor([&] { return !(windows = WindowsNamed(name)).isEmpty(); }, milliseconds);
    return shown && windows.size() == 1 ? windows.front() : QString();
  }

  QString Name(const QByteArray& window) const {
    QByteArray name = Run({"getwindowname", window}).value_or(QByteArray());
    if (name.endsWith('\n')) name.chop(1);
    return QString::fromUtf8(name);
  }
  QString Name(const QString& window) const { return Name(window.toLatin1()); }

  bool Move(const QString& window, QPoint place) const {
    return Run({"windowmove", "--sync", window, QString::number(place.x()),
                QString::number(place.y())})
        .has_value();
  }

  // A click of the left button at the place inside the window.
  bool Click(const QString& window, QPoint place) const {
    return Run({"mousemove", "--window", window, QString::number(place.x()),
                QString::number(place.y()), "click", "1"})
        .has_value();
  }

  // Without a window manager nothing gives a window the keyboard when it is clicked, so the
  // keyboard goes to the window first; the keys then reach it wherever the pointer is.
  bool Press(const QString& window, const QString& key) const {
    return Run({"windowfocus", "--sync", window, "key", key}).has_value();
  }

  // Clicks into the input line at the place, types the line and presses Enter.
  bool TypeLine(const QString& window, QPoint inputLine, const QString& line) const {
    return Run({"windowfocus", "--sync", window, "mousemove", "--window", window,
                QString::number(inputLine.x()), QString::number(inputLine.y()), "click", "1"}) &&
           Run({"type", line}) && Run({"key", "Return"});
  }

  // Clicks into the input line at the place and pastes the clipboard there.
  bool Paste(const QString& window, QPoint inputLine) const {
    return Run({"windowfocus", "--sync", window, "mousemove", "--window", window,
                QString::number(inputLine.x()), QString::number(inputLine.y()), "click", "1"}) &&
           Run({"key", "ctrl+v"});
  }

  // Types the line and presses Enter in the window, wherever its focus is.
  bool TypeKeys(const QString& window, const QString& line) const {
    return Run({"windowfocus", "--sync", window, "type", line}) && Run({"key", "Return"});
  }

  // Every shown window with its name, to explain a failure.
  QString ShownWindows() const {
    QString shown;
    const auto found = Run({"search", "--onlyvisible", "--name", ""});
    for (const QByteArray& id : found.value_or(QByteArray()).split('\n')) {
      const QString name = id.isEmpty() ? QString() : Name(id);
      if (!name.isEmpty()) shown += QString::fromLatin1(id) + " \"" + name + "\"\n";
    }
    return shown;
  }

 private:
  std::optional<QByteArray> Run(const QStringList& arguments) const {
    return RunTool(Program, arguments, Environment);
  }

  QString Program;
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
};
