#pragma once

// A private session bus for a test that talks over D-Bus.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

// A session bus that only this test uses; it ends with the test. Qt connects to the session
// bus once per process, so the bus is started before the first use and lives until the end.
// It starts no services: one installed on the machine (a notification server) would
// otherwise be started for a call meant to find none, and the call held until it runs.
class TPrivateSessionBus {
 public:
  TPrivateSessionBus() {
    const QString config = Folder.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(Config) != qint64{sizeof Config - 1}) return;
    file.close();
    Daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                  QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!Daemon.waitForStarted(10000)) return;
    while (!Daemon.canReadLine() && Daemon.state() == QProcess::Running) {
      Daemon.waitForReadyRead(1000);
    }
    Address = Daemon.readLine().trimmed();
    if (!Address.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", Address);
  }
  ~TPrivateSessionBus() {
    Daemon.kill();
    Daemon.waitForFinished(10000);
  }
  TPrivateSessionBus(const TPrivateSessionBus&) = delete;
  TPrivateSessionBus& operator=(const TPrivateSessionBus&) = delete;

  bool Running() const { return !Address.isEmpty(); }

 private:
  static constexpr char Config[] =
      "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
      "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
      "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
  QTemporaryDir Folder;
  QProcess Daemon;
  QByteArray Address;
};
