// The built program under an X server of the test's own with a line of megabytes pasted into
// its input line from the clipboard of a helper, for a peer that reads nothing: while the line
// waits there the window still shows the peer's lines at once, and once it is sent the memory
// of it goes; and whichever way the program ends before the peer took it all, the peer sees
// either every byte and an orderly end, or its connection reset: never an orderly end after a
// loss.

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <csignal>
#include <memory>
#include <optional>

#include "TestDisplay.h"
#include "TestFiles.h"
#include "TestPeers.h"
#include "TestProgram.h"

namespace {

enum class TEnd { Signal, XServerGone };

// The peer's receive buffer, kept small so that the bytes wait in the program.
constexpr int PeerReceiveBuffer = 64 << 10;
// Qt lands a paste of megabytes in seconds (an undo step a character, then its first layouts of
// the whole line), many more under the sanitizers or on a loaded machine: waits that follow a
// paste allow for it.
constexpr int PasteLandsMilliseconds = 6 * StepMilliseconds;

const QPoint InputLine(310, 357 + 21);

// Bytes waiting in the socket's receive queue.
int QueuedBytes(int descriptor) {
  int queued = 0;
  return ::ioctl(descriptor, FIONREAD, &queued) == 0 ? queued : 0;
}

// Whether the window's name shows the text as the application title, which scrolls through
// the part after the caption: that part is the text and the gap after it, turned round.
bool TitleShows(const QString& name, const QString& text) {
  const QString title = name.section(QStringLiteral(" \u2014 "), 1);
  const QString round = text + QStringLiteral("    ");
  return title.size() == round.size() && (round + round).contains(title);
}

qint64 ResidentBytesOf(qint64 pid) {
  for (const QByteArray& line : ReadFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').front().toLongLong() << 10;
  }
  return -1;
}

}  // namespace

Q_DECLARE_METATYPE(TEnd)

class TPastedLineTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { Ann = std::make_unique<TProgramProcess>(PARLVOX_EXECUTABLE); }
  void cleanup() {
    if (QTest::currentTestFailed()) qWarning("Program output:\n%s", Ann->Output().constData());
    Ann->End();
    Clipboard.kill();
    Clipboard.waitForFinished();
    Person.reset();
    Peer.reset();
    XServer.End();
  }

  // 10 MB: the peer's lines reach the window's title while it waits, and its memory goes
  // once it is sent.
  void WindowAnswersWhileALongLineWaits() {
    constexpr qsizetype Pasted = 10 << 20;
    QVERIFY(StartWithPeer());
    const qint64 before = ResidentBytesOf(Ann->ProcessId());
    QVERIFY(Paste(Pasted));
    QTRY_VERIFY_WITH_TIMEOUT(ResidentBytesOf(Ann->ProcessId()) > before + Pasted * 2,
                             PasteLandsMilliseconds);
    for (int line = 0; line < 3; ++line) {
      const QByteArray text = "Bob: line " + QByteArray::number(line);
      QCOMPARE(::send(Peer->Descriptor(0), text.constData(), size_t(text.size()), MSG_NOSIGNAL),
               ssize_t(text.size()));
      // The first comes while Qt is still landing the paste.
      const int wait = line == 0 ? PasteLandsMilliseconds : StepMilliseconds;
      QTRY_VERIFY_WITH_TIMEOUT(TitleShows(Person->Name(Window), QString::fromLatin1(text)), wait);
    }
    QVERIFY(Person->Press(Window, "Return"));
    QCOMPARE(Received(5 + Pasted, false), 5 + Pasted);
#ifndef __SANITIZE_ADDRESS__
    // Qt's line edit kept some 24 bytes of undo history for each character sent; the edit that
    // held the paste goes a turn after the send, so its memory may still be there as the peer
    // reads the last byte. (The address sanitizer's allocator keeps freed memory for itself.)
    QTRY_VERIFY2_WITH_TIMEOUT(ResidentBytesOf(Ann->ProcessId()) < before + (64 << 20),
                              qPrintable(QString::number(ResidentBytesOf(Ann->ProcessId()) >> 20)),
                              StepMilliseconds);
#endif
    qInfo("resident: %lld MB before the paste, %lld MB after sending it", before >> 20,
          ResidentBytesOf(Ann->ProcessId()) >> 20);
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
  // 8 MB, more than the systems' buffers on both sides of loopback hold.
  void PeerSeesAResetOrEverything() {
    QFETCH(TEnd, end);
    QFETCH(int, signal);
    constexpr qsizetype Pasted = 8 << 20;
    QVERIFY(StartWithPeer());
    QVERIFY(Paste(Pasted));
    QVERIFY(Person->Press(Window, "Return"));
    // The line is on its way once the peer's small buffer fills.
    QTRY_VERIFY_WITH_TIMEOUT(QueuedBytes(Peer->Descriptor(0)) >= PeerReceiveBuffer / 4,
                             PasteLandsMilliseconds);

    if (end == TEnd::Signal) {
      QCOMPARE(::kill(pid_t(Ann->ProcessId()), signal), 0);
    } else {
      XServer.End();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!Ann->Running(), StepMilliseconds);
    const std::optional<qsizetype> received = Received(5 + Pasted, true);
    QVERIFY2(!received || *received == 5 + Pasted, "an orderly end after part of the bytes");
  }

 private:
  // The program's window under an X server of the test's own, and a peer connected to it.
  bool StartWithPeer() {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    if (xvfb.isEmpty() || xdotool.isEmpty()) {
      qWarning(
          "Xvfb or xdotool is not on PATH: install the packages xvfb and xdotool (make deps does)");
      return false;
    }
    const QString display = XServer.Start(xvfb);
    if (display.isEmpty()) return false;
    Person = std::make_unique<TPerson>(xdotool, display);
    const quint16 port = FreePort();
    Environment.insert("DISPLAY", display);
    Environment.insert("QT_QPA_PLATFORM", "xcb");
    if (port == 0 || !Ann->Start(LoggingSettings("Ann", port), Environment)) return false;
    Window = Person->WaitForWindow("Parlvox: Ann", ProgramStartMilliseconds);
    if (Window.isEmpty()) return false;
    Peer = std::make_unique<THighPeers>(1, 0);
    ::setsockopt(Peer->Descriptor(0), SOL_SOCKET, SO_RCVBUF, &PeerReceiveBuffer,
                 sizeof PeerReceiveBuffer);
    Peer->Connect(0, port);
    return QTest::qWaitFor([&] { return KernelListsSocket(Established, port, 0); },
                           StepMilliseconds);
  }

  // A line of digits copied by the helper and pasted into the input line.
  bool Paste(qsizetype characters) {
    Clipboard.setProcessEnvironment(Environment);
    Clipboard.start(PARLVOX_CLIPBOARD_OWNER, {QString::number(characters)});
    return Clipboard.waitForReadyRead(StepMilliseconds) && Clipboard.readLine() == "owned\n" &&
           Person->Paste(Window, InputLine);
  }

  // What the peer reads: the expected bytes while the program runs, else all until its
  // connection ends in order; none after a reset when `resetAllowed`.
  std::optional<qsizetype> Received(qsizetype expected, bool resetAllowed) {
    qsizetype received = 0;
    for (;;) {
      pollfd readable{Peer->Descriptor(0), POLLIN, 0};
      if (::poll(&readable, 1, StepMilliseconds) != 1) return -1;
      char buffer[65536];
      const ssize_t read = ::recv(Peer->Descriptor(0), buffer, sizeof buffer, 0);
      if (read > 0) {
        received += read;
        if (!resetAllowed && received == expected) return received;
        continue;
      }
      qInfo("%lld bytes, then %s", qlonglong(received),
            read == 0 ? "an orderly end" : qPrintable(QString::fromLocal8Bit(strerror(errno))));
      if (read < 0 && errno == ECONNRESET && resetAllowed) return std::nullopt;
      return read == 0 ? received : -1;
    }
  }

  TXServer XServer;
  QProcess Clipboard;
  QProcessEnvironment Environment;
  std::unique_ptr<TPerson> Person;
  std::unique_ptr<THighPeers> Peer;
  QString Window;
  std::unique_ptr<TProgramProcess> Ann;
};

QTEST_GUILESS_MAIN(TPastedLineTest)
#include "tst_PastedLine.moc"
