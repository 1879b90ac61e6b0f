// The built program on native Wayland, under headless compositors of the test's own, read
// through the protocol it speaks (libwayland's WAYLAND_DEBUG on its standard error): the
// scrolling title reaches the title bar the program draws, one frame of the caption per
// change, and its buttons work; a box and a fixed dialog get it with no maximise button; a box is
// the child of the main window; an arrival while away asks for attention, and none while active; a
// click on the notification activates the window with the notification server's token.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <memory>
#include <optional>

#include "TestCompositor.h"
#include "TestPeers.h"
#include "TestProgram.h"
#include "TestSessionBus.h"

namespace {

constexpr int WaitMilliseconds = 10000;

// The program's own title bar on Wayland: this high above the window's content.
constexpr int TitleBarHeight = 30;

// The program on a compositor, with the protocol it has spoken so far.
class TWaylandCopy {
 public:
  explicit TWaylandCopy(TCompositorKind kind) : Compositor(kind) {}
  // The program and the other window leave before their compositor does.
  ~TWaylandCopy() {
    Program.End();
    OtherWindow.terminate();
    OtherWindow.waitForFinished();
  }
  TWaylandCopy(const TWaylandCopy&) = delete;
  TWaylandCopy& operator=(const TWaylandCopy&) = delete;

  bool Start(quint16 port, const QProcessEnvironment& variables = {}) {
    Port = port;
    if (!Compositor.Start()) return false;
    QProcessEnvironment environment = Compositor.ClientEnvironment();
    environment.insert(variables);
    environment.insert("WAYLAND_DEBUG", "1");
    // Sanitized, the leak checker's stacks reach the Wayland libraries that made an allocation
    // (which its suppressions name) only with the slow unwinder: they keep no frame pointers.
    const QString sanitizer = qEnvironmentVariable("ASAN_OPTIONS");
    if (!sanitizer.isEmpty()) {
      environment.insert("ASAN_OPTIONS", sanitizer + ":fast_unwind_on_malloc=0");
    }
    return Program.Start(SettingsFor("Ann", port, false), environment);
  }

  // The protocol so far, read on from what came last.
  const QList<TProtocolLine>& Lines() {
    Output += Program.Output();
    Parsed = ProtocolLines(Output);
    return Parsed;
  }

  // Waits until the request shows, and gives its place in the lines.
  qsizetype WaitForRequest(const QString& object, const QString& message,
                           const QString& arguments = {}, qsizetype from = 0) {
    qsizetype found = -1;
    const bool ended = QTest::qWaitFor(
        [&] {
          found = FindRequest(object, message, arguments, from);
          return found >= 0 || !Program.Running();
        },
        WaitMilliseconds);
    return ended ? found : -1;
  }

  qsizetype FindRequest(const QString& object, const QString& message,
                        const QString& arguments = {}, qsizetype from = 0) {
    const QList<TProtocolLine>& lines = Lines();
    for (qsizetype i = from; i < lines.size(); ++i) {
      const TProtocolLine& line = lines[i];
      if (line.Request && (object.isEmpty() || line.Object == object) && line.Message == message &&
          line.Arguments.contains(arguments)) {
        return i;
      }
    }
    return -1;
  }

  // The main window's toplevel and surface, once its caption is set.
  bool FindMainWindow() {
    const qsizetype titled = WaitForRequest({}, "set_title", "\"Parlvox: Ann\"");
    if (titled < 0) return false;
    MainToplevel = Lines()[titled].Object;
    for (const TProtocolLine& line : Lines()) {
      if (line.Message == "get_toplevel" && NewObject(line) == MainToplevel)
        MainXdgSurface = line.Object;
    }
    for (const TProtocolLine& line : Lines()) {
      if (line.Message == "get_xdg_surface" && NewObject(line) == MainXdgSurface) {
        MainSurface = line.Arguments.section(", ", 1).trimmed();
      }
    }
    return !MainSurface.isEmpty();
  }

  // The surface the program made above the main window's, for its caption: the sub-surface
  // whose parent is the main window's surface.
  QString CaptionSurface() {
    for (const TProtocolLine& line : Lines()) {
      const QStringList arguments = line.Arguments.split(QStringLiteral(", "));
      if (line.Message == "get_subsurface" && arguments.size() == 3 &&
          arguments[2] == MainSurface) {
        return arguments[1];
      }
    }
    return {};
  }

  std::unique_ptr<QTcpSocket> ConnectPeer() {
    std::unique_ptr<QTcpSocket> peer;
    const bool connected =
        QTest::qWaitFor([&] { return (peer = ConnectRawPeer(Port)) != nullptr; }, WaitMilliseconds);
    return connected ? std::move(peer) : nullptr;
  }

  QString Explained() {
    return QString::fromUtf8(Output.right(20000)) + "\nCompositor:\n" +
           QString::fromUtf8(Compositor.Output());
  }

  TCompositor Compositor;
  TProgramProcess Program{PARLVOX_EXECUTABLE};
  // Another program's window, to take the focus from the program's.
  QProcess OtherWindow;
  QString MainToplevel;
  QString MainXdgSurface;
  QString MainSurface;

 private:
  quint16 Port = 0;
  QByteArray Output;
  QList<TProtocolLine> Parsed;
};

// The notification service on a connection of its own, as a separate server would be: each
// notification gets the same id, and the user's click comes with an activation token.
class TNotificationService : public QDBusVirtualObject {
 public:
  TNotificationService()
      : Bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "notifications")) {
    Registered = Bus.registerVirtualObject(Path, this) && Bus.registerService(Service);
  }
  ~TNotificationService() override {
    Bus.unregisterService(Service);
    Bus.unregisterObject(Path);
    QDBusConnection::disconnectFromBus(Bus.name());
  }
  TNotificationService(const TNotificationService&) = delete;
  TNotificationService& operator=(const TNotificationService&) = delete;

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QLatin1String("Notify")) return false;
    ++Calls;
    connection.send(message.createReply(QVariant::fromValue(Id)));
    return true;
  }

  // The server hands over the token, then tells of the click, as servers do.
  void Click(const QString& token) {
    QDBusMessage handed = QDBusMessage::createSignal(Path, Service, "ActivationToken");
    handed << Id << token;
    QDBusMessage clicked = QDBusMessage::createSignal(Path, Service, "ActionInvoked");
    clicked << Id << QStringLiteral("default");
    Bus.send(handed);
    Bus.send(clicked);
  }

  bool Registered = false;
  int Calls = 0;

 private:
  static constexpr quint32 Id = 7;
  const QString Service = QStringLiteral("org.freedesktop.Notifications");
  const QString Path = QStringLiteral("/org/freedesktop/Notifications");
  QDBusConnection Bus;
};

// An object on the accessibility bus: its owner and path.
struct TAccessible {
  QString Service;
  QDBusObjectPath Path;
};

QDBusArgument& operator<<(QDBusArgument& argument, const TAccessible& accessible) {
  argument.beginStructure();
  argument << accessible.Service << accessible.Path;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TAccessible& accessible) {
  argument.beginStructure();
  argument >> accessible.Service >> accessible.Path;
  argument.endStructure();
  return argument;
}

}  // namespace

Q_DECLARE_METATYPE(TAccessible)

namespace {

// The accessibility bus of the test's private session, as a screen reader reaches programs:
// its launcher owns the bus's name on the session bus, and the program's accessible objects
// are found under the registry's root, by name, and pressed through their action.
class TAccessibilityBus {
 public:
  TAccessibilityBus() {
    qDBusRegisterMetaType<TAccessible>();
    qDBusRegisterMetaType<QList<TAccessible>>();
    Launcher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
                   {QStringLiteral("--launch-immediately")});
  }
  ~TAccessibilityBus() {
    if (Connected) QDBusConnection::disconnectFromBus(Name);
    Launcher.terminate();
    Launcher.waitForFinished();
  }
  TAccessibilityBus(const TAccessibilityBus&) = delete;
  TAccessibilityBus& operator=(const TAccessibilityBus&) = delete;

  // Waits for the bus; false when it did not come.
  bool Connect() {
    return QTest::qWaitFor(
        [&] {
          const QDBusMessage reply =
              QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
                  "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
          if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return false;
          }
          Connected = QDBusConnection::connectToBus(reply.arguments().front().toString(), Name)
                          .isConnected();
          return Connected;
        },
        WaitMilliseconds);
  }

  // Presses the first button of the name in any program's windows, once it shows.
  bool Press(const QString& name) {
    std::optional<TAccessible> found;
    const QDBusConnection bus(Name);
    (void)QTest::qWaitFor(
        [&] {
          found = Find(Root(), name, bus);
          return found.has_value();
        },
        WaitMilliseconds);
    if (!found) return false;
    const QDBusMessage reply =
        bus.call(QDBusMessage::createMethodCall(found->Service, found->Path.path(),
                                                "org.a11y.atspi.Action", "DoAction")
                 << 0);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().front().toBool();
  }

  // Presses the button without waiting for the answer: the program answers once the modal
  // dialog the button opens has closed.
  bool PressOpening(const QString& name) {
    std::optional<TAccessible> found;
    const QDBusConnection bus(Name);
    (void)QTest::qWaitFor([&] { return (found = Find(Root(), name, bus)).has_value(); },
                          WaitMilliseconds);
    if (!found) return false;
    bus.send(QDBusMessage::createMethodCall(found->Service, found->Path.path(),
                                            "org.a11y.atspi.Action", "DoAction")
             << 0);
    return true;
  }

  // The top-level window of the caption in any program, once it shows.
  std::optional<TAccessible> FindWindow(const QString& caption) {
    std::optional<TAccessible> found;
    const QDBusConnection bus(Name);
    (void)QTest::qWaitFor(
        [&] {
          for (const TAccessible& application : Children(Root(), bus)) {
            for (const TAccessible& window : Children(application, bus)) {
              if (NameOf(window, bus) == caption) found = window;
            }
          }
          return found.has_value();
        },
        WaitMilliseconds);
    return found;
  }

  // Whether anything of the name shows inside the object (a hidden widget is still listed).
  bool Shows(const TAccessible& object, const QString& name) {
    const QDBusConnection bus(Name);
    if (NameOf(object, bus) == name && Visible(object, bus)) return true;
    const QList<TAccessible> children = Children(object, bus);
    return std::any_of(children.begin(), children.end(),
                       [&](const TAccessible& child) { return Shows(child, name); });
  }

 private:
  static TAccessible Root() {
    return {QStringLiteral("org.a11y.atspi.Registry"),
            QDBusObjectPath("/org/a11y/atspi/accessible/root")};
  }

  static QString NameOf(const TAccessible& object, const QDBusConnection& bus) {
    QDBusMessage get = QDBusMessage::createMethodCall(object.Service, object.Path.path(),
                                                      "org.freedesktop.DBus.Properties", "Get");
    get << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("Name");
    const QDBusMessage named = bus.call(get);
    return named.arguments().isEmpty()
               ? QString()
               : named.arguments().front().value<QDBusVariant>().variant().toString();
  }

  static bool Visible(const TAccessible& object, const QDBusConnection& bus) {
    constexpr int VisibleState = 30;
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
        object.Service, object.Path.path(), "org.a11y.atspi.Accessible", "GetState"));
    if (reply.arguments().isEmpty()) return false;
    QList<uint> states;
    reply.arguments().front().value<QDBusArgument>() >> states;
    return !states.isEmpty() && (states.front() & (1u << VisibleState)) != 0;
  }

  static QList<TAccessible> Children(const TAccessible& object, const QDBusConnection& bus) {
    const QDBusMessage children = bus.call(QDBusMessage::createMethodCall(
        object.Service, object.Path.path(), "org.a11y.atspi.Accessible", "GetChildren"));
    QList<TAccessible> list;
    if (!children.arguments().isEmpty()) {
      children.arguments().front().value<QDBusArgument>() >> list;
    }
    return list;
  }

  static std::optional<TAccessible> Find(const TAccessible& from, const QString& name,
                                         const QDBusConnection& bus) {
    if (NameOf(from, bus) == name) return from;
    for (const TAccessible& child : Children(from, bus)) {
      if (auto found = Find(child, name, bus)) return found;
    }
    return std::nullopt;
  }

  const QString Name = QStringLiteral("accessibility");
  QProcess Launcher;
  bool Connected = false;
};

void Send(QTcpSocket& peer, const QByteArray& text) {
  peer.write(text);
  peer.flush();
}

}  // namespace

class TWaylandTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(Bus.Running(), "no private session bus (dbus-daemon)");
    for (const char* tool : {"weston", "sway", "weston-flower"}) {
      QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(),
               qPrintable(QStringLiteral("%1 is not on PATH: install the packages weston and sway "
                                         "(make test does)")
                              .arg(tool)));
    }
    QVERIFY2(QFile::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher")),
             "no accessibility bus launcher: install the package at-spi2-core (make test does)");
  }

  void cleanup() {
    if (Copy && QTest::currentTestFailed()) qWarning("%s", qPrintable(Copy->Explained()));
    Copy.reset();
  }

  // After an arrival the title scrolls a step at every tick, five a second, and each step
  // reaches the title bar the program draws: one frame of the caption's own surface, the
  // caption's rectangle in the title bar, and none of the window's (Qt's frame drew the whole
  // title bar anew into a buffer of the whole window).
  void EachTitleChangeCommitsOneCaptionFrame() {
    Copy = std::make_unique<TWaylandCopy>(TCompositorKind::Weston);
    QVERIFY(Copy->Start(FreePort()));
    QVERIFY(Copy->FindMainWindow());
    auto peer = Copy->ConnectPeer();
    QVERIFY(peer);
    Send(*peer, "Bob: a line long enough to scroll through the title");
    constexpr int Changes = 8;
    QList<qsizetype> changes;
    QVERIFY(QTest::qWaitFor(
        [&] {
          changes.clear();
          const QList<TProtocolLine>& lines = Copy->Lines();
          for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].Object == Copy->MainToplevel && lines[i].Message == "set_title" &&
                lines[i].Arguments.contains("Bob")) {
              changes.append(i);
            }
          }
          return changes.size() > Changes;
        },
        WaitMilliseconds));
    const QString caption = Copy->CaptionSurface();
    QVERIFY2(!caption.isEmpty(), "no surface of the caption's above the main window");
    // The pointer goes through it to the title bar below.
    QVERIFY(Copy->FindRequest(caption, "set_input_region") >= 0);
    const QList<TProtocolLine> lines = Copy->Lines();
    // The first step comes with the new line in the view; each one after it stands alone.
    for (qsizetype change = 1; change < Changes; ++change) {
      int captionFrames = 0;
      int titleBarFrames = 0;
      QList<QRect> damaged;
      for (qsizetype i = changes[change]; i < changes[change + 1]; ++i) {
        const TProtocolLine& line = lines[i];
        if (line.Object != caption && line.Object != Copy->MainSurface) continue;
        if (line.Message == "damage_buffer") damaged.append(DamagedRect(line));
        if (line.Message != "commit") continue;
        if (line.Object == caption) {
          QCOMPARE(damaged.size(), 1);
          QCOMPARE(damaged.front().topLeft(), QPoint(0, 0));
          QCOMPARE(damaged.front().height(), TitleBarHeight);
          ++captionFrames;
        } else if (std::any_of(damaged.begin(), damaged.end(),
                               [](const QRect& rect) { return rect.y() < TitleBarHeight; })) {
          ++titleBarFrames;
        }
        damaged.clear();
      }
      QCOMPARE(captionFrames, 1);
      QCOMPARE(titleBarFrames, 0);
    }
    const double seconds =
        (lines[changes[Changes]].Milliseconds - lines[changes[1]].Milliseconds) / 1000;
    qInfo("%d title changes in %.2f s: %.1f a second", Changes - 1, seconds,
          (Changes - 1) / seconds);
  }

  // The title bar's buttons, pressed as assistive technology presses them: minimise and
  // maximise ask the compositor, close ends the program as closing the window does.
  void TitleBarButtonsWork_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("request");
    QTest::newRow("minimise") << "Minimise"
                              << "set_minimized";
    QTest::newRow("maximise") << "Maximise"
                              << "set_maximized";
    QTest::newRow("close") << "Close" << QString();
  }
  void TitleBarButtonsWork() {
    QFETCH(QString, button);
    QFETCH(QString, request);
    TAccessibilityBus accessibility;
    QVERIFY(accessibility.Connect());
    Copy = std::make_unique<TWaylandCopy>(TCompositorKind::Weston);
    QProcessEnvironment readable;
    readable.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QVERIFY(Copy->Start(FreePort(), readable));
    QVERIFY(Copy->FindMainWindow());
    QVERIFY(accessibility.Press(button));
    if (request.isEmpty()) {
      QVERIFY(QTest::qWaitFor([&] { return !Copy->Program.Running(); }, WaitMilliseconds));
      QVERIFY(Copy->Program.EndedCleanly());
      return;
    }
    QVERIFY(Copy->WaitForRequest(Copy->MainToplevel, request) >= 0);
  }

  // Where the program draws the frames, a box and a dialog of fixed sizes get its title bar
  // with a close button and none to maximise (Qt's own frame always has one), and the
  // compositor is told a fixed size that holds the frame around the content.
  void FixedWindowsHaveNoMaximiseButton_data() {
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("content");
    // The box sizes itself to its text: no size known before.
    QTest::newRow("port-taken box") << QString() << "Parlvox" << QSize();
    QTest::newRow("settings") << "Settings..."
                              << "Settings" << QSize(302, 214);
  }
  void FixedWindowsHaveNoMaximiseButton() {
    QFETCH(QString, opener);
    QFETCH(QString, caption);
    QFETCH(QSize, content);
    TAccessibilityBus accessibility;
    QVERIFY(accessibility.Connect());
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::AnyIPv4));
    Copy = std::make_unique<TWaylandCopy>(TCompositorKind::Weston);
    QProcessEnvironment readable;
    readable.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QVERIFY(Copy->Start(opener.isEmpty() ? taken.serverPort() : FreePort(), readable));
    QVERIFY(Copy->FindMainWindow());
    if (!opener.isEmpty()) QVERIFY(accessibility.PressOpening(opener));
    const std::optional<TAccessible> window = accessibility.FindWindow(caption);
    QVERIFY(window);
    QVERIFY(accessibility.Shows(*window, "Close"));
    QVERIFY(!accessibility.Shows(*window, "Maximise"));
    const qsizetype titled = Copy->WaitForRequest({}, "set_title", '"' + caption + '"');
    QVERIFY(titled >= 0);
    const QString toplevel = Copy->Lines()[titled].Object;
    QString xdgSurface;
    for (const TProtocolLine& line : Copy->Lines()) {
      if (line.Message == "get_toplevel" && NewObject(line) == toplevel) xdgSurface = line.Object;
    }
    const qsizetype placed = Copy->WaitForRequest(xdgSurface, "set_window_geometry");
    QVERIFY(placed >= 0);
    const QStringList geometry = Copy->Lines()[placed].Arguments.split(", ");
    QCOMPARE(geometry.size(), 4);
    const QSize framed(geometry[2].toInt(), geometry[3].toInt());
    if (content.isValid()) QCOMPARE(framed, content + QSize(6, TitleBarHeight + 3));
    const QString sized = QStringLiteral("%1, %2").arg(framed.width()).arg(framed.height());
    QVERIFY(Copy->WaitForRequest(toplevel, "set_min_size", sized) >= 0);
    QVERIFY(Copy->WaitForRequest(toplevel, "set_max_size", sized) >= 0);
  }

  // The error box of a port in use is the main window's child, titled with the application
  // title, so the compositor keeps it with its window.
  void PortTakenBoxIsTheMainWindowsChild() {
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::AnyIPv4));
    Copy = std::make_unique<TWaylandCopy>(TCompositorKind::Weston);
    QVERIFY(Copy->Start(taken.serverPort()));
    QVERIFY(Copy->FindMainWindow());
    const qsizetype parented = Copy->WaitForRequest({}, "set_parent", Copy->MainToplevel);
    QVERIFY(parented >= 0);
    const QString box = Copy->Lines()[parented].Object;
    QVERIFY(Copy->WaitForRequest(box, "set_title", "\"Parlvox\"") >= 0);
  }

  // An arrival while another window has the focus asks for attention with an activation
  // token of the program's own for the main window (made with no input of the user's, so the
  // compositor marks the window rather than handing it the focus), once for the absence; one
  // while the window is active asks nothing.
  void ArrivalAsksForAttentionOnlyWhileAway_data() {
    QTest::addColumn<bool>("away");
    QTest::newRow("while away") << true;
    QTest::newRow("while active") << false;
  }
  void ArrivalAsksForAttentionOnlyWhileAway() {
    QFETCH(bool, away);
    QVERIFY(StartFocusedOnSway());
    auto peer = Copy->ConnectPeer();
    QVERIFY(peer);
    if (!away) {
      Send(*peer, "Bob: seen");
      QVERIFY(Copy->WaitForRequest(Copy->MainToplevel, "set_title", "Bob: seen") >= 0);
      QCOMPARE(Copy->FindRequest({}, "get_activation_token"), -1);
      return;
    }
    const qsizetype asked = GoAwayUntilAsked(*peer);
    QVERIFY(asked >= 0);
    const QString token = NewObject(Copy->Lines()[asked]);
    QVERIFY(Copy->WaitForRequest(token, "set_surface", Copy->MainSurface, asked) >= 0);
    QVERIFY(Copy->WaitForRequest(token, "set_app_id", "org.example.Parlvox", asked) >= 0);
    QVERIFY(Copy->WaitForRequest({}, "activate", Copy->MainSurface, asked) >= 0);
    // The compositor keeps its mark until the user comes back: later lines ask nothing more.
    Send(*peer, "Bob: still away");
    QVERIFY(Copy->WaitForRequest(Copy->MainToplevel, "set_title", "Bob: still away", asked) >= 0);
    QCOMPARE(Copy->FindRequest({}, "get_activation_token", {}, asked + 1), -1);
  }

  // The click on the notification of an arrival while away activates the main window with the
  // token that the notification server handed over for it.
  void NotificationClickActivatesWithTheServersToken() {
    TNotificationService notifications;
    QVERIFY(notifications.Registered);
    QVERIFY(StartFocusedOnSway());
    auto peer = Copy->ConnectPeer();
    QVERIFY(peer);
    const qsizetype asked = GoAwayUntilAsked(*peer);
    QVERIFY(asked >= 0);
    QTRY_VERIFY(notifications.Calls > 0);
    notifications.Click(QStringLiteral("token-of-the-click"));
    QVERIFY(Copy->WaitForRequest({}, "activate", "\"token-of-the-click\", " + Copy->MainSurface,
                                 asked) >= 0);
  }

 private:
  // The program under sway, once the compositor has given its window the focus: a configure
  // with states, acknowledged.
  bool StartFocusedOnSway() {
    Copy = std::make_unique<TWaylandCopy>(TCompositorKind::Sway);
    if (!Copy->Start(FreePort()) || !Copy->FindMainWindow()) return false;
    return QTest::qWaitFor(
        [&] {
          const QList<TProtocolLine>& lines = Copy->Lines();
          for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            if (lines[i].Object == Copy->MainToplevel && lines[i].Message == "configure" &&
                !lines[i].Arguments.endsWith("array[0]") &&
                Copy->FindRequest(Copy->MainXdgSurface, "ack_configure", {}, i) >= 0) {
              return true;
            }
          }
          return false;
        },
        WaitMilliseconds);
  }

  // Another window takes the focus, and lines go on arriving, a few a second, until the
  // program has seen it and asks for attention: the place of its token request, or -1.
  qsizetype GoAwayUntilAsked(QTcpSocket& peer) {
    if (!Copy->Compositor.StartClient(Copy->OtherWindow, "weston-flower")) return -1;
    qsizetype asked = -1;
    QDeadlineTimer nextLine(0);
    const bool done = QTest::qWaitFor(
        [&] {
          if (nextLine.hasExpired()) {
            Send(peer, "Bob: away");
            nextLine.setRemainingTime(300);
          }
          asked = Copy->FindRequest({}, "get_activation_token");
          return asked >= 0;
        },
        WaitMilliseconds);
    return done ? asked : -1;
  }

  TPrivateSessionBus Bus;
  std::unique_ptr<TWaylandCopy> Copy;
};

QTEST_MAIN(TWaylandTest)
#include "tst_Wayland.moc"
