// Desktop notifications of arrivals, against a notification server of the test's own on a
// private session bus: what the call carries, when it is made, that each one replaces the
// last, that a silent or missing server holds nothing, and that activating it raises the
// window with the server's activation token; the launcher entry's urgent mark and count, and
// the program without a tray.

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSystemTrayIcon>
#include <QTcpSocket>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "CodePage.h"
#include "ConnectedCopy.h"
#include "DesktopNotifier.h"
#include "TestDialogs.h"
#include "TestSessionBus.h"
#include "Tray.h"
#include "WindowsInFolder.h"
#include "main.h"

namespace {

// One Notify call as the server got it.
struct TNotifyCall {
  QString ApplicationName;
  quint32 ReplacesId = 0;
  QString Icon;
  QString Summary;
  QString Body;
  QStringList Actions;
  QVariantMap Hints;
  qint32 Timeout = 0;
};

// The notification service on a connection of its own, as a separate server would be.
// Answering, it gives each call a new id; silent, it never answers.
class TNotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  explicit TNotificationServer(bool answering = true)
      : Answering(answering),
        Bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, NextConnectionName())) {
    Registered = Bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                    QDBusConnection::ExportAllSlots) &&
                 Bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
  }
  ~TNotificationServer() override {
    Bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    Bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    QDBusConnection::disconnectFromBus(Bus.name());
  }

  bool Registered = false;
  QList<TNotifyCall> Calls;
  QList<quint32> GivenIds;
  QList<quint32> ClosedIds;

  // The notification with the id goes, as when the user dismisses it or it times out
  // (reason 2).
  void Close(quint32 id, quint32 reason = 2) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("NotificationClosed"));
    signal << id << reason;
    Bus.send(signal);
  }

  // The server hands over a token for the window that the notification's click activates, as
  // servers do just before they tell of the click.
  void SendActivationToken(quint32 id, const QString& token) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActivationToken"));
    signal << id << token;
    Bus.send(signal);
  }

  // The user clicks the notification with the id.
  void Activate(quint32 id) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    signal << id << QStringLiteral("default");
    Bus.send(signal);
  }

 public slots:
  quint32 Notify(const QString& applicationName, quint32 replacesId, const QString& icon,
                 const QString& summary, const QString& body, const QStringList& actions,
                 const QVariantMap& hints, qint32 timeout, const QDBusMessage& message) {
    Calls.append({applicationName, replacesId, icon, summary, body, actions, hints, timeout});
    if (!Answering) {
      message.setDelayedReply(true);
      return 0;
    }
    // A closed notification is gone: its id names nothing to replace.
    const bool replaces = replacesId != 0 && !ClosedIds.contains(replacesId);
    const quint32 id = replaces ? replacesId : NextId++;
    GivenIds.append(id);
    return id;
  }

  // Closed by the program's call (reason 3).
  void CloseNotification(quint32 id) {
    ClosedIds.append(id);
    Close(id, 3);
  }

 private:
  static QString NextConnectionName() {
    static int count = 0;
    return QStringLiteral("notification-server-%1").arg(++count);
  }

  bool Answering;
  QDBusConnection Bus;
  quint32 NextId = 41;
};

// What a dock hears of the launcher entries, on a connection of its own.
class TDock : public QObject {
  Q_OBJECT

 public:
  TDock() : Bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "dock")) {
    Listening = Bus.connect({}, {}, QStringLiteral("com.canonical.Unity.LauncherEntry"),
                            QStringLiteral("Update"), this, SLOT(OnUpdate(QString, QVariantMap)));
  }
  ~TDock() override { QDBusConnection::disconnectFromBus(Bus.name()); }

  // The bus has taken the match rule once a call after it is answered.
  bool Ready() {
    return Listening &&
           Bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                   QStringLiteral("/org/freedesktop/DBus"),
                                                   QStringLiteral("org.freedesktop.DBus"),
                                                   QStringLiteral("GetId")))
                   .type() == QDBusMessage::ReplyMessage;
  }

  struct TUpdate {
    QString ApplicationUri;
    QVariantMap Properties;
  };
  QList<TUpdate> Updates;

  // What the dock shows: every update's properties over the ones before.
  QVariantMap Shown() const {
    QVariantMap shown;
    for (const TUpdate& update : Updates) shown.insert(update.Properties);
    return shown;
  }

 private slots:
  void OnUpdate(const QString& applicationUri, const QVariantMap& properties) {
    Updates.append({applicationUri, properties});
  }

 private:
  QDBusConnection Bus;
  bool Listening = false;
};

}  // namespace

class TNotificationsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY2(Bus.Running(), "no private session bus (dbus-daemon)"); }
  void init() { Boxes = std::make_unique<TBoxRecorder>(); }
  void cleanup() {
    QVERIFY(Boxes->Boxes.isEmpty());
    Boxes.reset();
  }

  // The call names the program, its icon and desktop entry, and carries the text as the
  // application title holds it, escaped as markup servers read it.
  void ArrivalWhileAwayIsNotified_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("body");
    QTest::newRow("plain") << QByteArray("Bob: hello") << QStringLiteral("Bob: hello");
    QTest::newRow("markup") << QByteArray("Bob: <b>hi</b> & <a href=\"x\">bye</a>")
                            << QStringLiteral(
                                   "Bob: &lt;b&gt;hi&lt;/b&gt; &amp; &lt;a "
                                   "href=&quot;x&quot;&gt;bye&lt;/a&gt;");
    QTest::newRow("code page") << QByteArray("Bob: caf\xe9 \x80 5")
                               << QStringLiteral("Bob: caf\u00e9 \u20ac 5");
    const QByteArray longText = "Bob: " + QByteArray(400, 'x');
    QTest::newRow("longer than the title") << longText << FromCodePage(longText.first(255));
  }
  void ArrivalWhileAwayIsNotified() {
    QFETCH(QByteArray, text);
    QFETCH(QString, body);
    TNotificationServer server;
    TConnectedCopy copy;
    QVERIFY(server.Registered && copy.Connected);
    QVERIFY(copy.SendAway());
    QVERIFY(copy.Arrive(text));
    QTRY_COMPARE(server.Calls.size(), 1);
    const TNotifyCall& call = server.Calls.first();
    QCOMPARE(call.ApplicationName, QStringLiteral("Parlvox"));
    QCOMPARE(call.ReplacesId, 0u);
    QCOMPARE(call.Icon, QStringLiteral("org.example.Parlvox"));
    QCOMPARE(call.Summary, QStringLiteral("Parlvox"));
    QCOMPARE(call.Body, body);
    QCOMPARE(call.Actions.value(0), QStringLiteral("default"));
    QCOMPARE(call.Hints.value(QStringLiteral("desktop-entry")).toString(),
             QStringLiteral("org.example.Parlvox"));
    QCOMPARE(call.Hints.value(QStringLiteral("category")).toString(),
             QStringLiteral("im.received"));
    QCOMPARE(call.Timeout, -1);
  }

  // While the window is active an arrival raises no notification; the call that the next
  // arrival away makes is the first the server gets.
  void NoneWhileActive() {
    TNotificationServer server;
    TConnectedCopy copy;
    QVERIFY(server.Registered && copy.Connected);
    QVERIFY(copy.Copy.Activate(Edit1Of(*copy.Copy.Form)));
    QVERIFY(copy.Arrive("Bob: seen"));
    QVERIFY(copy.SendAway());
    QVERIFY(copy.Arrive("Bob: away"));
    QTRY_COMPARE(server.Calls.size(), 1);
    QCOMPARE(server.Calls.first().Body, QStringLiteral("Bob: away"));
  }

  // Each arrival replaces the notification the one before made, so there is one only.
  void EachArrivalReplacesTheLast() {
    TNotificationServer server;
    TConnectedCopy copy;
    QVERIFY(server.Registered && copy.Connected);
    QVERIFY(copy.SendAway());
    QVERIFY(copy.Arrive("Bob: one"));
    QTRY_COMPARE(server.GivenIds.size(), 1);
    QVERIFY(copy.Arrive("Bob: two"));
    QTRY_COMPARE(server.Calls.size(), 2);
    QCOMPARE(server.Calls[1].ReplacesId, server.GivenIds.first());
    QCOMPARE(server.Calls[1].Body, QStringLiteral("Bob: two"));
  }

  // A notification the server closed is not replaced by its old id: the next arrival asks for
  // a new one.
  void ClosedNotificationIsNotReplaced() {
    TNotificationServer server;
    TConnectedCopy copy;
    QVERIFY(server.Registered && copy.Connected);
    QVERIFY(copy.SendAway());
    QVERIFY(copy.Arrive("Bob: one"));
    QTRY_COMPARE(server.GivenIds.size(), 1);
    server.Close(server.GivenIds.first());
    // The bus keeps a connection's messages in order: once the copy's bus answers a call
    // sent after the signal, the signal has reached it.
    QTRY_VERIFY(QDBusConnection::sessionBus()
                    .call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                         QStringLiteral("/org/freedesktop/DBus"),
                                                         QStringLiteral("org.freedesktop.DBus"),
                                                         QStringLiteral("GetId")))
                    .type() == QDBusMessage::ReplyMessage);
    QCoreApplication::processEvents();
    QVERIFY(copy.Arrive("Bob: two"));
    QTRY_COMPARE(server.Calls.size(), 2);
    QCOMPARE(server.Calls[1].ReplacesId, 0u);
  }

  // Coming back to the window withdraws the notification of the lines now seen, once; the
  // next arrival away is a new notification.
  void ActivatingTheWindowWithdrawsIt() {
    TNotificationServer server;
    TConnectedCopy copy;
    QVERIFY(server.Registered && copy.Connected);
    QVERIFY(copy.SendAway());
    QVERIFY(copy.Arrive("Bob: look"));
    QTRY_COMPARE(server.GivenIds.size(), 1);
    QVERIFY(copy.Copy.Activate(Edit1Of(*copy.Copy.Form)));
    QTRY_COMPARE(server.ClosedIds, QList<quint32>{server.GivenIds.first()});
    QVERIFY(copy.SendAway());
    QVERIFY(copy.Copy.Activate(Edit1Of(*copy.Copy.Form)));
    QVERIFY(copy.SendAway());
    QVERIFY(copy.Arrive("Bob: again"));
    QTRY_COMPARE(server.Calls.size(), 2);
    QCOMPARE(server.Calls[1].ReplacesId, 0u);
    QCOMPARE(server.ClosedIds.size(), 1);
  }

  // A server that never answers holds neither the window nor the lines that follow.
  void SilentServerHoldsNothing() {
    TNotificationServer server(false);
    TConnectedCopy copy;
    QVERIFY(server.Registered && copy.Connected);
    QVERIFY(copy.SendAway());
    QVERIFY(copy.Arrive("Bob: one"));
    QTRY_COMPARE(server.Calls.size(), 1);
    QVERIFY(copy.Arrive("Bob: two"));
    QVERIFY(copy.Arrive("Bob: three"));
    copy.Copy.Core().UserStrings().ThisName = "Ann";
    QVERIFY(copy.Copy.Activate(Edit1Of(*copy.Copy.Form)));
    copy.Copy.Type("still here");
    QByteArray answer;
    QTRY_COMPARE(answer += copy.Peer->readAll(), QByteArray("Ann: still here"));
  }

  // With no server nothing shows and no box comes; a server that starts later gets the next
  // arrival as a new notification.
  void NothingWithoutAServer() {
    TConnectedCopy copy;
    QVERIFY(copy.Connected);
    QVERIFY(copy.SendAway());
    QVERIFY(copy.Arrive("Bob: nobody hears"));
    // The bus handles a connection's messages in order: once it answers this one, it has
    // refused the call for want of a server.
    const QDBusMessage answered = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    QCOMPARE(answered.type(), QDBusMessage::ReplyMessage);
    TNotificationServer server;
    QVERIFY(server.Registered);
    QVERIFY(copy.Arrive("Bob: heard"));
    QTRY_COMPARE(server.Calls.size(), 1);
    QCOMPARE(server.Calls.first().Body, QStringLiteral("Bob: heard"));
    QCOMPARE(server.Calls.first().ReplacesId, 0u);
  }

  // The server's activation token comes with the click that follows it, once: a later click
  // without one has none.
  void ActivationCarriesTheServersToken() {
    TNotificationServer server;
    QVERIFY(server.Registered);
    TDesktopNotifier notifier(QStringLiteral("Parlvox"), QStringLiteral("org.example.Parlvox"));
    QSignalSpy activated(&notifier, &TDesktopNotifier::Activated);
    notifier.Notify("Bob: look");
    QTRY_COMPARE(server.GivenIds.size(), 1);
    const quint32 id = server.GivenIds.first();
    server.SendActivationToken(id + 1, QStringLiteral("someone else's"));
    server.SendActivationToken(id, QStringLiteral("token-1"));
    server.Activate(id);
    QTRY_COMPARE(activated.size(), 1);
    QCOMPARE(activated.first().first().toString(), QStringLiteral("token-1"));
    server.Activate(id);
    QTRY_COMPARE(activated.size(), 2);
    QCOMPARE(activated.last().first().toString(), QString());
  }

  // Lines that arrive while away mark the program's launcher entry urgent and count them
  // (a burst may show as one change), and the user's return to the window clears both; a line
  // that comes while the window is active is not counted.
  void LauncherEntryCountsWhileAway() {
    TDock dock;
    TConnectedCopy copy;
    QVERIFY(dock.Ready() && copy.Connected);
    QVERIFY(copy.Copy.Activate(Edit1Of(*copy.Copy.Form)));
    QVERIFY(copy.Arrive("Bob: seen"));
    QVERIFY(copy.SendAway());
    QVERIFY(copy.Arrive("Bob: one"));
    QVERIFY(copy.Arrive("Bob: two"));
    QVERIFY(copy.Arrive("Bob: three"));
    const QVariantMap away{{QStringLiteral("urgent"), true},
                           {QStringLiteral("count"), qint64{3}},
                           {QStringLiteral("count-visible"), true}};
    QTRY_COMPARE(dock.Shown(), away);
    const qsizetype updatesAway = dock.Updates.size();
    QVERIFY(updatesAway <= 3);
    QCOMPARE(dock.Updates.first().Properties.value(QStringLiteral("urgent")), QVariant(true));
    QVERIFY(copy.Copy.Activate(Edit1Of(*copy.Copy.Form)));
    QTRY_COMPARE(dock.Updates.size(), updatesAway + 1);
    QCOMPARE(dock.Updates.last().Properties,
             (QVariantMap{{QStringLiteral("urgent"), false},
                          {QStringLiteral("count"), qint64{0}},
                          {QStringLiteral("count-visible"), false}}));
    for (const TDock::TUpdate& update : dock.Updates) {
      QCOMPARE(update.ApplicationUri, QStringLiteral("application://org.example.Parlvox.desktop"));
    }
  }

  // A burst of arrivals in one turn of the event loop shows once: one update with the count
  // of them all, then one that clears it.
  void BurstShowsOnce() {
    TDock dock;
    QVERIFY(dock.Ready());
    QWidget window;
    QToolButton sound;
    QToolButton listen;
    QToolButton exit;
    TTray tray(window, {&sound, &listen, &exit}, QStringLiteral("/nowhere/parlvox"), [] {});
    for (int line = 0; line < 1000; ++line) tray.Arrived("Bob: " + QByteArray::number(line));
    QTRY_COMPARE(dock.Updates.size(), 1);
    QCOMPARE(dock.Updates.first().Properties.value(QStringLiteral("count")),
             QVariant(qint64{1000}));
    tray.Seen();
    QTRY_COMPARE(dock.Shown().value(QStringLiteral("count")), QVariant(qint64{0}));
    QCOMPARE(dock.Updates.size(), 2);
  }

  // Without a tray on the desktop (offscreen, no watcher on the bus) there is no icon, and the
  // program offers no item on the bus: it runs as it always has.
  void NoTrayNoIcon() {
    TConnectedCopy copy;
    QVERIFY(copy.Connected);
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    const QStringList names =
        QDBusConnection::sessionBus().interface()->registeredServiceNames().value();
    for (const QString& name : names) {
      QVERIFY2(!name.startsWith(QStringLiteral("org.kde.StatusNotifierItem")), qPrintable(name));
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
      QVERIFY2(!window->isVisible() || window == copy.Copy.Form, qPrintable(window->objectName()));
    }
  }

  // The user's click on the notification brings the window to the front.
  void ActivatingRaisesTheWindow() {
    TNotificationServer server;
    TConnectedCopy copy;
    QVERIFY(server.Registered && copy.Connected);
    QVERIFY(copy.SendAway());
    QVERIFY(copy.Arrive("Bob: look"));
    QTRY_COMPARE(server.GivenIds.size(), 1);
    server.Activate(server.GivenIds.first() + 1);
    server.Activate(server.GivenIds.first());
    QTRY_VERIFY(copy.Copy.Form->isActiveWindow());
  }

 private:
  TPrivateSessionBus Bus;
  std::unique_ptr<TBoxRecorder> Boxes;
};

QTEST_MAIN(TNotificationsTest)
#include "tst_Notifications.moc"
