// The tray icon as a desktop's panel sees it over the StatusNotifierItem interface: a watcher
// and a host of the test's own on a private session bus, the item's properties read back as
// a panel reads them, its Activate called and its menu clicked through the dbusmenu
// interface, on an X server of the test's own (Qt offers the item on its desktop platforms,
// not offscreen). The autostart entry goes to a folder of the test's own.

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QImage>
#include <QMutex>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QtTest>
#include <memory>
#include <optional>

#include "ConnectedCopy.h"
#include "TestDisplay.h"
#include "TestFiles.h"
#include "TestSessionBus.h"
#include "TrayMark.h"
#include "main.h"

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString ItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString MenuInterface = QStringLiteral("com.canonical.dbusmenu");

// A watcher and host in one, as a panel is, on a connection of its own: it takes the items
// that register and says that a host is there. It answers from a thread of its own, as a
// panel answers from its process: Qt asks for the watcher with a call that blocks the
// program's thread.
class TStatusNotifierWatcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
  Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)

 public:
  // An item registered: its service and object path.
  struct TItem {
    QString Service;
    QString Path;
  };

  TStatusNotifierWatcher()
      : Bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "panel")) {
    moveToThread(&Thread);
    Thread.start();
    QMetaObject::invokeMethod(
        this,
        [this] {
          Registered = Bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                          QDBusConnection::ExportAllContents) &&
                       Bus.registerService(WatcherService) &&
                       Bus.registerService(QStringLiteral("org.kde.StatusNotifierHost-test"));
        },
        Qt::BlockingQueuedConnection);
  }
  ~TStatusNotifierWatcher() override {
    QMetaObject::invokeMethod(
        this,
        [this] {
          Bus.unregisterService(WatcherService);
          Bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
          // Its thread goes before its QObject part does.
          moveToThread(QCoreApplication::instance()->thread());
        },
        Qt::BlockingQueuedConnection);
    Thread.quit();
    Thread.wait();
    QDBusConnection::disconnectFromBus(Bus.name());
  }

  bool IsStatusNotifierHostRegistered() const { return true; }
  int ProtocolVersion() const { return 0; }
  QStringList RegisteredStatusNotifierItems() const {
    const QMutexLocker lock(&Guard);
    QStringList items;
    for (const TItem& item : ItemsSeen) items.append(item.Service);
    return items;
  }

  // The newest item registered, when one is.
  std::optional<TItem> NewestItem() const {
    const QMutexLocker lock(&Guard);
    if (ItemsSeen.isEmpty()) return std::nullopt;
    return ItemsSeen.last();
  }

  bool Registered = false;
  // The host's calls go out on it, from the test's thread.
  QDBusConnection Bus;

 public slots:
  // An item names its service, or only its object path on the caller's connection.
  void RegisterStatusNotifierItem(const QString& item, const QDBusMessage& message) {
    const bool isPath = item.startsWith(u'/');
    const QMutexLocker lock(&Guard);
    ItemsSeen.append(
        {isPath ? message.service() : item, isPath ? item : QStringLiteral("/StatusNotifierItem")});
  }
  void RegisterStatusNotifierHost(const QString&) {}

 private:
  QThread Thread;
  mutable QMutex Guard;
  QList<TItem> ItemsSeen;
};

// Calls and waits with the event loop running: the item answers on this very thread.
QDBusMessage CallAndWait(QDBusConnection& bus, const QDBusMessage& call) {
  QDBusPendingCallWatcher watcher(bus.asyncCall(call, 10000));
  if (!QTest::qWaitFor([&] { return watcher.isFinished(); }, 15000)) return {};
  return watcher.reply();
}

// One picture of the item's icon: ARGB32 in network byte order.
QList<QImage> ReadPixmaps(const QDBusArgument& argument) {
  QList<QImage> images;
  argument.beginArray();
  while (!argument.atEnd()) {
    int width = 0;
    int height = 0;
    QByteArray bytes;
    argument.beginStructure();
    argument >> width >> height >> bytes;
    argument.endStructure();
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const auto* pixel =
            reinterpret_cast<const uchar*>(bytes.constData()) + 4 * (qsizetype(y) * width + x);
        image.setPixel(x, y, qRgba(pixel[1], pixel[2], pixel[3], pixel[0]));
      }
    }
    images.append(image);
  }
  argument.endArray();
  return images;
}

// The item's properties as a panel reads them.
struct TItemProperties {
  QVariantMap All;
  QList<QImage> Pixmaps;
  QString ToolTipTitle;
  QString ToolTipText;
  QString Menu;
};

// A menu item as the dbusmenu layout gives it.
struct TMenuItem {
  int Id = 0;
  QVariantMap Properties;
  QList<TMenuItem> Children;

  QString Label() const { return Properties.value(QStringLiteral("label")).toString(); }
  bool Checked() const { return Properties.value(QStringLiteral("toggle-state")).toInt() == 1; }
};

TMenuItem ReadMenuItem(const QDBusArgument& argument) {
  TMenuItem item;
  argument.beginStructure();
  argument >> item.Id >> item.Properties;
  argument.beginArray();
  while (!argument.atEnd()) {
    QDBusVariant child;
    argument >> child;
    item.Children.append(ReadMenuItem(child.variant().value<QDBusArgument>()));
  }
  argument.endArray();
  argument.endStructure();
  return item;
}

}  // namespace

class TTrayTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(qEnvironmentVariable("QT_QPA_PLATFORM") == QStringLiteral("xcb"),
             "runs on an X server of its own (WithDisplay.sh)");
    Watcher = std::make_unique<TStatusNotifierWatcher>();
    QVERIFY(Watcher->Registered);
  }
  void cleanupTestCase() { Watcher.reset(); }
  void init() {
    Each.Make();
    QVERIFY(Each.Copy->Connected);
  }
  void cleanup() { QVERIFY(Each.EndWithoutBoxes()); }

  // The item registers with the watcher and offers the program's icon at the sizes a panel
  // draws, its title as the hint, and a menu; the properties go to the log for the reader.
  void ItemRegistersWithTheProgramsIcon() {
    const TItemProperties item = ReadItem();
    for (auto property = item.All.cbegin(); property != item.All.cend(); ++property) {
      qInfo("%s = %s", qPrintable(property.key()), qPrintable(Shown(property.value())));
    }
    qInfo("ToolTip = (%s, %s)", qPrintable(item.ToolTipTitle), qPrintable(item.ToolTipText));
    QCOMPARE(item.All.value(QStringLiteral("Category")).toString(),
             QStringLiteral("ApplicationStatus"));
    QCOMPARE(item.All.value(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    QCOMPARE(item.ToolTipTitle, QStringLiteral("Parlvox"));
    QVERIFY(!item.Menu.isEmpty());
    QVERIFY(!item.Pixmaps.isEmpty());
    QList<int> sizes;
    for (const QImage& pixmap : item.Pixmaps) {
      sizes.append(pixmap.width());
      QCOMPARE(pixmap.height(), pixmap.width());
      QVERIFY2(!ShowsMark(pixmap), qPrintable(QString::number(pixmap.width())));
    }
    QStringList shownSizes;
    for (const int size : sizes) shownSizes.append(QString::number(size));
    qInfo("IconPixmap sizes = %s; the item is %s at %s", qPrintable(shownSizes.join(u' ')),
          qPrintable(Item().Service), qPrintable(Item().Path));
    QVERIFY(sizes.contains(16) && sizes.contains(32));
  }

  // Lines that arrive while the window is not active mark the icon at every size and the
  // hint counts them and shows the newest; the user's return takes both back.
  void ArrivalsWhileAwayMarkTheIcon() {
    const TItemProperties before = ReadItem();
    QVERIFY(Each.Copy->SendAway());
    QVERIFY(Each.Copy->Arrive("Bob: one"));
    QVERIFY(Each.Copy->Arrive("Bob: two"));
    QVERIFY(Each.Copy->Arrive("Bob: <b>three</b>"));
    TItemProperties marked;
    QTRY_COMPARE((marked = ReadItem()).ToolTipTitle,
                 QStringLiteral("Parlvox: 3 unseen lines\nBob: <b>three</b>"));
    // Qt's own tooltip (the XEmbed tray's) takes the same text for markup by its first line.
    QVERIFY(!Qt::mightBeRichText(marked.ToolTipTitle));
    QCOMPARE(marked.Pixmaps.size(), before.Pixmaps.size());
    for (const QImage& pixmap : marked.Pixmaps) {
      QVERIFY2(ShowsMark(pixmap), qPrintable(QString::number(pixmap.width())));
    }
    QVERIFY(Each.Copy->Copy.Activate(Edit1Of(*Each.Copy->Copy.Form)));
    TItemProperties seen;
    QTRY_COMPARE((seen = ReadItem()).ToolTipTitle, QStringLiteral("Parlvox"));
    QCOMPARE(seen.Pixmaps, before.Pixmaps);
  }

  // While the window is active an arrival is seen as it comes: nothing to mark.
  void NothingWhileActive() {
    QVERIFY(Each.Copy->Copy.Activate(Edit1Of(*Each.Copy->Copy.Form)));
    QVERIFY(Each.Copy->Arrive("Bob: seen"));
    QCoreApplication::processEvents();
    const TItemProperties item = ReadItem();
    QCOMPARE(item.ToolTipTitle, QStringLiteral("Parlvox"));
    for (const QImage& pixmap : item.Pixmaps) QVERIFY(!ShowsMark(pixmap));
  }

  // The panel's click brings the window to the front, from minimised too; a click while the
  // user works in it puts it away.
  void ActivateRaisesOrMinimises() {
    TChatForm& form = *Each.Copy->Copy.Form;
    QVERIFY(Each.Copy->SendAway());
    QVERIFY(Activate());
    QTRY_VERIFY(form.isActiveWindow());
    QVERIFY(Activate());
    QTRY_VERIFY(form.isMinimized());
    QVERIFY(Activate());
    QTRY_VERIFY(!form.isMinimized() && form.isActiveWindow());
  }

  // The menu offers Show, the sound and the listening switches with the toolbar's hints and
  // states, Start at login and Exit; a click on a switch is the button's click, and the
  // button's toggle shows in the menu.
  void MenuSwitchesActAsTheToolbars() {
    TChatForm& form = *Each.Copy->Copy.Form;
    QToolButton* sound = ButtonOf(form, "ToolButton5");
    QToolButton* listen = ButtonOf(form, "ToolButton8");
    QTRY_VERIFY(listen->toolTip().startsWith(QStringLiteral("Listening.")));
    QStringList labels;
    for (const TMenuItem& item : ReadMenu().Children) labels.append(item.Label());
    QCOMPARE(labels, (QStringList{QStringLiteral("Show"), sound->toolTip(), listen->toolTip(),
                                  QStringLiteral("Start at login"), QString(),
                                  QStringLiteral("Exit (Ctrl+Q)")}));
    QVERIFY(MenuItem(sound->toolTip()).Checked());
    QVERIFY(!MenuItem(listen->toolTip()).Checked());

    QVERIFY(Click(sound->toolTip()));
    QTRY_VERIFY(sound->isChecked());
    QCOMPARE(sound->toolTip(), QStringLiteral("Message arrival sound notification off (Ctrl+M)"));
    QTRY_VERIFY(MenuItem(sound->toolTip()).Id != 0);
    QVERIFY(!MenuItem(sound->toolTip()).Checked());

    QVERIFY(Click(listen->toolTip()));
    QTRY_VERIFY(!listen->isChecked());
    QVERIFY(!Each.Copy->Copy.Parts().Control.ServerSocket.Active());
    QTRY_VERIFY(listen->toolTip().startsWith(QStringLiteral("'Do not disturb' mode.")));
    QTRY_VERIFY(MenuItem(listen->toolTip()).Checked());

    // The toolbar's own click shows in the menu.
    QTest::mouseClick(sound, Qt::LeftButton);
    QTRY_VERIFY(
        MenuItem(QStringLiteral("Message arrival sound notification on (Ctrl+M)")).Checked());
    QVERIFY(Click(QStringLiteral("Show")));
    QTRY_VERIFY(form.isActiveWindow());
  }

  // Start at login writes the autostart entry, which the desktop's validator accepts and
  // which starts this program; unchecked, the entry goes; the check says whether it is there.
  void StartAtLoginWritesTheAutostartEntry() {
    const QString entry = QDir(qEnvironmentVariable("XDG_CONFIG_HOME"))
                              .filePath(QStringLiteral("autostart/org.example.Parlvox.desktop"));
    QVERIFY(!MenuItem(QStringLiteral("Start at login")).Checked());
    QVERIFY(Click(QStringLiteral("Start at login")));
    QTRY_VERIFY(QFileInfo::exists(entry));
    QTRY_VERIFY(MenuItem(QStringLiteral("Start at login")).Checked());
    const auto validated = RunTool(QStringLiteral("desktop-file-validate"), {entry});
    QVERIFY2(validated && validated->isEmpty(), ReadFile(entry).constData());
    QVERIFY(ReadFile(entry).contains(
        "\nExec=\"" + QFile::encodeName(Each.Copy->Copy.Dir.filePath("parlvox")) + "\"\n"));
    QVERIFY(Click(QStringLiteral("Start at login")));
    QTRY_VERIFY(!QFileInfo::exists(entry));
    QTRY_VERIFY(!MenuItem(QStringLiteral("Start at login")).Checked());
  }

  // Exit from the menu hands over as the toolbar's Exit does: the window goes, the listener
  // closes and the peer sees its connection end.
  void ExitActsAsTheToolbars() {
    TChatForm& form = *Each.Copy->Copy.Form;
    QVERIFY(Click(QStringLiteral("Exit (Ctrl+Q)")));
    QTRY_VERIFY(!form.isVisible());
    QVERIFY(!Each.Copy->Copy.Parts().Control.ServerSocket.Active());
    QTRY_COMPARE(Each.Copy->Peer->state(), QAbstractSocket::UnconnectedState);
  }

 private:
  // The newest item: each copy of the windows makes one.
  TStatusNotifierWatcher::TItem Item() {
    std::optional<TStatusNotifierWatcher::TItem> item;
    if (!QTest::qWaitFor([&] { return (item = Watcher->NewestItem()).has_value(); })) return {};
    return *item;
  }

  TItemProperties ReadItem() {
    const TStatusNotifierWatcher::TItem item = Item();
    QDBusMessage call = QDBusMessage::createMethodCall(
        item.Service, item.Path, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("GetAll"));
    call << ItemInterface;
    const QDBusMessage reply = CallAndWait(Watcher->Bus, call);
    TItemProperties properties;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
      return properties;
    }
    qvariant_cast<QDBusArgument>(reply.arguments().first()) >> properties.All;
    properties.Pixmaps = ReadPixmaps(
        qvariant_cast<QDBusArgument>(properties.All.value(QStringLiteral("IconPixmap"))));
    const auto toolTip =
        qvariant_cast<QDBusArgument>(properties.All.value(QStringLiteral("ToolTip")));
    QString iconName;
    toolTip.beginStructure();
    toolTip >> iconName;
    ReadPixmaps(toolTip);
    toolTip >> properties.ToolTipTitle >> properties.ToolTipText;
    toolTip.endStructure();
    properties.Menu =
        qvariant_cast<QDBusObjectPath>(properties.All.value(QStringLiteral("Menu"))).path();
    return properties;
  }

  bool Activate() {
    const TStatusNotifierWatcher::TItem item = Item();
    QDBusMessage call = QDBusMessage::createMethodCall(item.Service, item.Path, ItemInterface,
                                                       QStringLiteral("Activate"));
    call << 0 << 0;
    return CallAndWait(Watcher->Bus, call).type() == QDBusMessage::ReplyMessage;
  }

  TMenuItem ReadMenu() {
    const TStatusNotifierWatcher::TItem item = Item();
    QDBusMessage call = QDBusMessage::createMethodCall(item.Service, ReadItem().Menu, MenuInterface,
                                                       QStringLiteral("GetLayout"));
    call << 0 << -1 << QStringList();
    const QDBusMessage reply = CallAndWait(Watcher->Bus, call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) return {};
    return ReadMenuItem(qvariant_cast<QDBusArgument>(reply.arguments().at(1)));
  }

  // The menu's item with the label, as the panel shows it when the menu opens.
  TMenuItem MenuItem(const QString& label) {
    const TStatusNotifierWatcher::TItem item = Item();
    QDBusMessage opening = QDBusMessage::createMethodCall(
        item.Service, ReadItem().Menu, MenuInterface, QStringLiteral("AboutToShow"));
    opening << 0;
    CallAndWait(Watcher->Bus, opening);
    for (const TMenuItem& entry : ReadMenu().Children) {
      if (entry.Label() == label) return entry;
    }
    return {};
  }

  // The user clicks the menu's item with the label.
  bool Click(const QString& label) {
    const TMenuItem entry = MenuItem(label);
    if (entry.Id == 0) return false;
    const TStatusNotifierWatcher::TItem item = Item();
    QDBusMessage call = QDBusMessage::createMethodCall(item.Service, ReadItem().Menu, MenuInterface,
                                                       QStringLiteral("Event"));
    call << entry.Id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
    return CallAndWait(Watcher->Bus, call).type() == QDBusMessage::ReplyMessage;
  }

  static QString Shown(const QVariant& value) {
    if (value.canConvert<QDBusObjectPath>()) return value.value<QDBusObjectPath>().path();
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
      return QStringLiteral("(%1)").arg(value.value<QDBusArgument>().currentSignature());
    }
    return value.toString();
  }

 private:
  std::unique_ptr<TStatusNotifierWatcher> Watcher;
  TCopyForEachTest Each;
};

// The bus comes before the application: Qt looks for a panel's watcher once, at the first
// tray icon, and the platform may meet the bus as the application starts.
int main(int argc, char** argv) {
  TPrivateSessionBus bus;
  if (!bus.Running()) qFatal("no private session bus (dbus-daemon)");
  // The autostart entry goes to a folder of the test's own.
  QTemporaryDir configuration;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(configuration.path()));
  QApplication application(argc, argv);
  TTrayTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_Tray.moc"
