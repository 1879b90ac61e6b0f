// Two copies of the built program on one computer, as two people use them: each in a folder
// of its own, both on one port, under an X server of the test's own without a window manager,
// driven through their windows with xdotool's pointer and keys.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>

#include "TestDisplay.h"
#include "TestFiles.h"
#include "TestPeers.h"
#include "TestProgram.h"

namespace {

// Places inside the main window, from its form. The first toolbar starts at (4, 2) and its
// buttons are 39 x 38, so "Connect Friend", the third, spans x 82..121. The input line starts
// 4 pixels into the bottom panel, which starts at y 357 and is 42 high.
const QPoint ConnectFriendButton(4 + 2 * 39 + 19, 2 + 19);
const QPoint InputLine(310, 357 + 21);

// Both copies open at the centre of the screen; these places show each of them whole.
const QPoint AnnPlace(10, 10);
const QPoint BobPlace(650, 10);

// The US keyboard that the server starts with, plus a key for é and É. With the key there from
// the start, xdotool types é as any other letter; without it, xdotool would bind a spare key
// for a moment, and the program, which reads the changed map only when it gets to the
// notification, might read it after the key is unbound again.
const QByteArray KeyboardMap = R"map(xkb_keymap {
  xkb_keycodes { include "evdev+aliases(qwerty)" };
  xkb_types { include "complete" };
  xkb_compat { include "complete" };
  xkb_symbols { include "pc+us+inet(evdev)" key <FK13> { [ eacute, Eacute ] }; };
  xkb_geometry { include "pc(pc105)" };
};
)map";

}  // namespace

class TTwoCopiesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    Ann = std::make_unique<TProgramProcess>(PARLVOX_EXECUTABLE);
    Bob = std::make_unique<TProgramProcess>(PARLVOX_EXECUTABLE);
    XServer = std::make_unique<TXServer>();
  }

  void cleanup() {
    if (QTest::currentTestFailed()) Explain();
    Ann->End();
    Bob->End();
    XServer->End();
    Person.reset();
  }

  // Ann starts first and listens; Bob's copy cannot listen on the port she holds and says so,
  // then connects to her with "Connect Friend". Each line either of them types shows in both
  // logs, in the order typed, the letters of the code page included.
  void TalkThroughTheirWindows() {
    const quint16 port = FreePort();
    const QString ann = StartAnn(port);
    if (QTest::currentTestFailed()) return;
    // The window shows once the listener is open.
    QVERIFY2(KernelListsSocket(Listening, port, 0), "Ann's copy does not listen");

    QVERIFY(Bob->Start(LoggingSettings("Bob", port, "FavIP=127.0.0.1\r\n"), DisplayEnvironment()));
    // The taken port's error box has the program's title for its caption.
    const QString box = Person->WaitForWindow("Parlvox", ProgramStartMilliseconds);
    QVERIFY2(!box.isEmpty(), "Bob's copy showed no error box");
    QVERIFY(Person->Press(box, "Return"));
    QVERIFY2(QTest::qWaitFor([&] { return Person->WindowsNamed("Parlvox").isEmpty(); },
                             StepMilliseconds),
             "Bob's error box did not close");
    const QString bob = Person->WaitForWindow("Parlvox: Bob", StepMilliseconds);
    QVERIFY2(!bob.isEmpty(), "Bob's window did not show");
    QVERIFY(Person->Move(ann, AnnPlace));
    QVERIFY(Person->Move(bob, BobPlace));

    QVERIFY(Person->Click(bob, ConnectFriendButton));
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                   return KernelListsSocket(Established, 0, port) &&
                          KernelListsSocket(Established, port, 0);
                 },
                 StepMilliseconds),
             "Bob's copy did not connect to Ann's");

    Say(bob, "hello Ann", "Bob: hello Ann\r\n");
    if (QTest::currentTestFailed()) return;
    QTRY_VERIFY_WITH_TIMEOUT(Person->Name(ann).startsWith("Parlvox: Ann \u2014 "),
                             StepMilliseconds);
    Say(ann, "hi Bob", "Ann: hi Bob\r\n");
    if (QTest::currentTestFailed()) return;
    // The text that came scrolls through the title after the caption.
    QTRY_VERIFY_WITH_TIMEOUT(Person->Name(bob).startsWith("Parlvox: Bob \u2014 "),
                             StepMilliseconds);
    Say(bob, "caf\u00E9", "Bob: caf\xE9\r\n");
    if (QTest::currentTestFailed()) return;
    Say(ann, "see you", "Ann: see you\r\n");
  }

  // What Ann types as soon as her window shows, without a click, reaches her peer: the
  // focus starts in the conversation, and typed keys go from there to the input line.
  void TypedAtStartReachesThePeer() {
    const quint16 port = FreePort();
    const QString ann = StartAnn(port);
    if (QTest::currentTestFailed()) return;
    auto peer = ConnectRawPeer(port);
    QVERIFY(peer);
    // Her log shows the peer's line once her copy has taken the connection.
    peer->write("Bob: hello");
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(Ann->FilePath("Ann.txt")), QByteArray("Bob: hello\r\n"),
                              StepMilliseconds);
    QVERIFY(Person->TypeKeys(ann, "hi Bob"));
    QByteArray received;
    QTRY_COMPARE_WITH_TIMEOUT(received += peer->readAll(), QByteArray("Ann: hi Bob"),
                              StepMilliseconds);
  }

 private:
  // The display, and Ann's copy on the port with her window shown; her window's id.
  QString StartAnn(quint16 port) {
    StartDisplay();
    if (QTest::currentTestFailed()) return {};
    if (port == 0) {
      QTest::qFail("no free port", __FILE__, __LINE__);
      return {};
    }
    if (!Ann->Start(LoggingSettings("Ann", port), DisplayEnvironment())) {
      QTest::qFail("Ann's copy did not start", __FILE__, __LINE__);
      return {};
    }
    const QString ann = Person->WaitForWindow("Parlvox: Ann", ProgramStartMilliseconds);
    if (ann.isEmpty()) QTest::qFail("Ann's window did not show", __FILE__, __LINE__);
    return ann;
  }

  // The X server and a person at it. Fails the test when a tool is missing: CI installs them,
  // so a missing one is a broken machine, not a reason to skip.
  void StartDisplay() {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    QVERIFY2(!xvfb.isEmpty(), "Xvfb is not on PATH: install the package xvfb (make deps does)");
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    QVERIFY2(!xdotool.isEmpty(),
             "xdotool is not on PATH: install the package xdotool (make deps does)");
    const QString xkbcomp = QStandardPaths::findExecutable("xkbcomp");
    QVERIFY2(!xkbcomp.isEmpty(), "xkbcomp is not on PATH: install the package x11-xkb-utils");
    QVERIFY(Work.isValid());

    Display = XServer->Start(xvfb);
    QVERIFY2(!Display.isEmpty(), "Xvfb did not start");
    Person = std::make_unique<TPerson>(xdotool, Display);
    const QString keyboardMap = Work.filePath("keyboard.xkb");
    QVERIFY(WriteFile(keyboardMap, KeyboardMap));
    QVERIFY2(RunTool(xkbcomp, {"-w", "0", keyboardMap, Display}),
             "xkbcomp did not load the keyboard map");
  }

  QProcessEnvironment DisplayEnvironment() const {
    QProcessEnvironment environment;
    environment.insert("DISPLAY", Display);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    return environment;
  }

  // One of them types the line; both logs then hold the whole conversation.
  void Say(const QString& window, const QString& line, const QByteArray& logged) {
    QVERIFY(Person->TypeLine(window, InputLine, line));
    Conversation += logged;
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(Ann->FilePath("Ann.txt")), Conversation, StepMilliseconds);
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(Bob->FilePath("Bob.txt")), Conversation, StepMilliseconds);
  }

  // What each program printed, the windows that show and, when ImageMagick is there, a picture
  // of the screen, kept with the test's folder.
  void Explain() {
    qWarning("Ann's output:\n%s", Ann->Output().constData());
    qWarning("Bob's output:\n%s", Bob->Output().constData());
    qWarning("Xvfb's output:\n%s", XServer->Output().constData());
    if (!Person) return;
    qWarning("Shown windows:\n%s", qPrintable(Person->ShownWindows()));
    const QString import = QStandardPaths::findExecutable("import");
    if (import.isEmpty()) return;
    const QString picture = Work.filePath("screen.png");
    if (RunTool(import, {"-display", Display, "-window", "root", picture})) {
      Work.setAutoRemove(false);
      qWarning("The screen: %s", qPrintable(picture));
    }
  }

  QTemporaryDir Work;
  std::unique_ptr<TXServer> XServer;
  std::unique_ptr<TPerson> Person;
  QString Display;
  std::unique_ptr<TProgramProcess> Ann;
  std::unique_ptr<TProgramProcess> Bob;
  QByteArray Conversation;
};

QTEST_GUILESS_MAIN(TTwoCopiesTest)
#include "tst_TwoCopies.moc"
