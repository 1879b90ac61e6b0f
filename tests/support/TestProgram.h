#pragma once

// The built program as a user runs it: copied into a folder of its own with its own settings
// file beside it, and started as a process.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <functional>

#include "TestFiles.h"

// Starting the program may take a while on a loaded machine.
constexpr int ProgramStartMilliseconds = 30000;

// A settings file for the user on the port, logging or not, with any further lines.
inline QByteArray SettingsFor(const QByteArray& thisName, quint16 port, bool log,
                              const QByteArray& moreLines = {}) {
  return "[Parlvox]\r\nThisName=" + thisName + "\r\nLog=" + QByteArray(log ? "1" : "0") +
         "\r\nPort=" + QByteArray::number(port) + "\r\n" + moreLines;
}

// The same with a conversation log.
inline QByteArray LoggingSettings(const QByteArray& thisName, quint16 port,
                                  const QByteArray& moreLines = {}) {
  return SettingsFor(thisName, port, true, moreLines);
}

// One copy of the program in a temporary folder.
class TProgramProcess {
 public:
  explicit TProgramProcess(const QString& executable) : Executable(executable) {}
  TProgramProcess(const TProgramProcess&) = delete;
  TProgramProcess& operator=(const TProgramProcess&) = delete;

  // Copies the program and its settings file into the folder and starts it, with the given
  // variables over the test's own environment; false when any step fails.
  bool Start(const QByteArray& settings, const QProcessEnvironment& variables) {
    if (!Dir.isValid()) return false;
    const QString copy = Dir.filePath(QFileInfo(Executable).fileName());
    if (!QFile::copy(Executable, copy)) return false;
    if (!WriteFile(copy + ".ini", settings)) return false;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Each copy's sound goes to a file of its own.
    environment.insert("SDL_AUDIODRIVER", "disk");
    environment.insert("SDL_DISKAUDIOFILE", Dir.filePath("sound.raw"));
    environment.insert(variables);
    Process.setProgram(copy);
    Process.setWorkingDirectory(Dir.path());
    Process.setProcessEnvironment(environment);
    Process.setProcessChannelMode(QProcess::MergedChannels);
    if (ChildSetup) Process.setChildProcessModifier(ChildSetup);
    Process.start();
    return Process.waitForStarted(ProgramStartMilliseconds);
  }

  bool Running() const { return Process.state() == QProcess::Running; }
  // It has ended by itself, as the program ends when told to: status 0, no signal.
  bool EndedCleanly() const {
    return Process.state() == QProcess::NotRunning &&
           Process.exitStatus() == QProcess::NormalExit && Process.exitCode() == 0;
  }
  qint64 ProcessId() const { return Process.processId(); }

  // Runs in the child between fork and exec, before the program starts: limits, for one.
  std::function<void()> ChildSetup;
  QString FilePath(const QString& name) const { return Dir.filePath(name); }

  // Asks the program to end, and forces it when it does not.
  bool End() {
    if (Process.state() == QProcess::NotRunning) return true;
    Process.terminate();
    if (Process.waitForFinished(EndMilliseconds)) return true;
    Process.kill();
    return Process.waitForFinished(EndMilliseconds);
  }

  // What the program printed, to explain a failure.
  QByteArray Output() { return Process.isOpen() ? Process.readAll() : QByteArray(); }

 private:
  static constexpr int EndMilliseconds = 5000;

  QString Executable;
  QTemporaryDir Dir;
  QProcess Process;
};
