// The built program under an X server of the test's own ends in every way it can while
// megabytes it was given to send still wait for a peer that reads nothing: a line pasted
// into its input line. The peer then sees either every byte and an orderly end, or its
// connection reset: never an orderly end after a loss.

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <csignal>
#include <memory>

#include "TestDisplay.h"
#include "TestFiles.h"
#include "TestPeers.h"
#include "TestProgram.h"

namespace {

enum class TEnd { Signal, XServerGone };

// The pasted line: more than the systems' buffers on both sides of loopback hold.
constexpr qsizetype PastedCharacters = 8 << 20;
// The peer's receive buffer, kept small so that the bytes wait in the program.
constexpr int PeerReceiveBuffer = 64 << 10;

const QPoint InputLine(310, 357 + 21);

// Bytes waiting in the socket's receive queue.
int QueuedBytes(int descriptor) {
  int queued = 0;
  return ::ioctl(descriptor, FIONREAD, &queued) == 0 ? queued : 0;
}

}  // namespace

Q_DECLARE_METATYPE(TEnd)

class TEveryEndTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { Ann = std::make_unique<TProgramProcess>(PARLVOX_EXECUTABLE); }
  void cleanup() {
    if (QTest::currentTestFailed()) qWarning("Program output:\n%s", Ann->Output().constData());
    Ann->End();
    Clipboard.kill();
    Clipboard.waitForFinished();
    XServer.End();
  }

  void PeerSeesAResetOrEverything_data() {
    QTest::addColumn<TEnd>("end");
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << TEnd::Signal << SIGTERM;
    QTest::newRow("SIGINT") << TEnd::Signal << SIGINT;
    QTest::newRow("SIGHUP") << TEnd::Signal << SIGHUP;
    QTest::newRow("SIGKILL") << TEnd::Signal << SIGKILL;
    QTest::newRow("X server gone") << TEnd::XServerGone << 0;
  }
  void PeerSeesAResetOrEverything() {
    QFETCH(TEnd, end);
    QFETCH(int, signal);
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    QVERIFY2(!xvfb.isEmpty(), "Xvfb is not on PATH: install the package xvfb (make deps does)");
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    QVERIFY2(!xdotool.isEmpty(),
             "xdotool is not on PATH: install the package xdotool (make deps does)");
    const QString display = XServer.Start(xvfb);
    QVERIFY2(!display.isEmpty(), "Xvfb did not start");
    const TPerson person(xdotool, display);

    const quint16 port = FreePort();
    QVERIFY(port != 0);
    QProcessEnvironment environment;
    environment.insert("DISPLAY", display);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    QVERIFY(Ann->Start(LoggingSettings("Ann", port), environment));
    const QString window = person.WaitForWindow("Parlvox: Ann", ProgramStartMilliseconds);
    QVERIFY2(!window.isEmpty(), "the window did not show");

    THighPeers peer(1, 0);
    const int descriptor = peer.Descriptor(0);
    QCOMPARE(::setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &PeerReceiveBuffer,
                          sizeof PeerReceiveBuffer),
             0);
    peer.Connect(0, port);
    QTRY_VERIFY_WITH_TIMEOUT(KernelListsSocket(Established, port, 0), StepMilliseconds);

    Clipboard.setProcessEnvironment(environment);
    Clipboard.start(PARLVOX_CLIPBOARD_OWNER, {QString::number(PastedCharacters)});
    QVERIFY(Clipboard.waitForReadyRead(StepMilliseconds));
    QCOMPARE(Clipboard.readLine(), QByteArray("owned\n"));
    QVERIFY(person.PasteLine(window, InputLine));
    // The line is on its way once the peer's small buffer fills.
    QTRY_VERIFY_WITH_TIMEOUT(QueuedBytes(descriptor) >= PeerReceiveBuffer / 4, StepMilliseconds);

    if (end == TEnd::Signal) {
      QCOMPARE(::kill(pid_t(Ann->ProcessId()), signal), 0);
    } else {
      XServer.End();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!Ann->Running(), StepMilliseconds);

    const qsizetype sent = 5 + PastedCharacters;
    qsizetype received = 0;
    int error = 0;
    for (;;) {
      pollfd readable{descriptor, POLLIN, 0};
      QVERIFY(::poll(&readable, 1, StepMilliseconds) == 1);
      char buffer[65536];
      const ssize_t read = ::recv(descriptor, buffer, sizeof buffer, 0);
      if (read > 0) {
        received += read;
        continue;
      }
      error = read < 0 ? errno : 0;
      break;
    }
    qInfo("%lld of %lld bytes, then %s", qlonglong(received), qlonglong(sent),
          error == 0 ? "an orderly end" : qPrintable(QString::fromLocal8Bit(strerror(error))));
    QVERIFY2(error == ECONNRESET || (error == 0 && received == sent),
             "an orderly end after part of the bytes");
  }

 private:
  TXServer XServer;
  QProcess Clipboard;
  std::unique_ptr<TProgramProcess> Ann;
};

QTEST_GUILESS_MAIN(TEveryEndTest)
#include "tst_EveryEnd.moc"
