// The main window as laid out by its form, on the offscreen platform: where every control
// sits, how the status bar follows the width, the pictures and hints of the toolbar, the
// application title after the caption, the desktop's colours, and the real 200 ms timer.
// The title's tests run once more on an X server of their own (tst_MainWindow_X11), where the
// names are read back from the window's properties.

#include <xcb/xcb.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProcess>
#include <QToolButton>
#include <QWindow>
#include <QtTest>
#include <cstdlib>

#include "About.h"
#include "ApplicationTitle.h"
#include "DrawnPicture.h"
#include "ErrorBox.h"
#include "ImageList.h"
#include "TestDialogs.h"
#include "WindowsInFolder.h"

namespace {

QRect GeometryOf(const TChatForm& form, const char* name) {
  const auto* widget = form.findChild<QWidget*>(QString::fromLatin1(name));
  return widget ? widget->geometry() : QRect();
}

int PanelWidth(const TChatForm& form, TStatusPanel panel) {
  return StatusBarOf(form)->Panel(static_cast<int>(panel))->width();
}

// The button shows the slot's picture: drawn, it is the picture that an image list of the
// test's own draws for the slot.
bool ShowsPicture(const QToolButton* button, TImageSlot slot) {
  const QSize size = button->iconSize();
  return button->icon().pixmap(size).toImage() == TImageList().Picture(slot).pixmap(size).toImage();
}

// A property of the window on the X server, as text; none elsewhere.
std::optional<QByteArray> X11Property(const QWidget& window, const char* name) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection || !window.windowHandle()) return std::nullopt;
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr);
  if (!atom) return QByteArray();
  xcb_get_property_reply_t* property = xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, xcb_window_t(window.windowHandle()->winId()), atom->atom,
                       XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
      nullptr);
  std::free(atom);
  QByteArray value;
  if (property) {
    value = QByteArray(static_cast<const char*>(xcb_get_property_value(property)),
                       xcb_get_property_value_length(property));
  }
  std::free(property);
  return value;
}

// An old name (WM_NAME, WM_ICON_NAME) as a client of Xlib reads it: xprop decodes it in a
// UTF-8 locale.
QString OldX11Name(const QWidget& window, const char* name) {
  QProcess xprop;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("LC_ALL", "C.UTF-8");
  xprop.setProcessEnvironment(environment);
  xprop.start("xprop", {"-id", QString::number(window.windowHandle()->winId()), name});
  if (!xprop.waitForFinished(10000)) return QStringLiteral("(xprop did not answer)");
  const QString said = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
  // Qt's own is STRING (Latin-1), ours COMPOUND_TEXT: xprop decodes either.
  if (!said.startsWith(QLatin1String(name) + "(") || !said.endsWith('"')) return said;
  QString text = said.mid(said.indexOf('"') + 1);
  text.chop(1);
  return text.replace(QStringLiteral("\\\""), QStringLiteral("\"")).replace("\\\\", "\\");
}

// A name as the desktop gets it on X11: the standard property, when the old one beside it
// says the same (where no window manager reads the standard one, the old one follows it).
std::optional<QString> X11Name(const QWidget& window, const char* standard, const char* old) {
  const auto name = X11Property(window, standard);
  if (!name) return std::nullopt;
  const QString text = QString::fromUtf8(*name);
  const QString oldText = OldX11Name(window, old);
  if (oldText != text) return QStringLiteral("(the old name differs: %1)").arg(oldText);
  return text;
}

// The root window's list of what the window manager supports, as one would set it.
void SetManagerSupports(const QList<QByteArray>& names) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11->connection();
  const auto atom = [&](const QByteArray& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()),
        nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
  };
  std::vector<xcb_atom_t> listed;
  for (const QByteArray& name : names) listed.push_back(atom(name));
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  if (listed.empty()) {
    xcb_delete_property(connection, root, atom("_NET_SUPPORTED"));
  } else {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom("_NET_SUPPORTED"),
                        XCB_ATOM_ATOM, 32, uint32_t(listed.size()), listed.data());
  }
  // A round trip: the root's list is in place before anything else is asked.
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

QString ShownCaption(const QWidget& window) {
  if (const auto caption = X11Name(window, "_NET_WM_NAME", "WM_NAME")) return *caption;
  return window.windowHandle() ? window.windowHandle()->title() : QString();
}

// The icon name as the task bar gets it.
QString ShownIconName(const QWidget& window) {
  if (const auto iconName = X11Name(window, "_NET_WM_ICON_NAME", "WM_ICON_NAME")) {
    return *iconName;
  }
  return window.windowIconText();
}

}  // namespace

class TMainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    Boxes = std::make_unique<TBoxRecorder>();
    TApplicationTitle::SetTitle(TApplicationTitle::ProgramTitle);
  }
  void cleanup() { Boxes.reset(); }

  // Positions in the parent's coordinates, at the designed client size of 620 x 420.
  void LaidOutAsDesigned_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("Panel1") << QByteArray("Panel1") << QRect(0, 0, 620, 42);
    QTest::newRow("ToolBar1") << QByteArray("ToolBar1") << QRect(4, 2, 172, 38);
    QTest::newRow("ToolButton1") << QByteArray("ToolButton1") << QRect(0, 0, 39, 38);
    QTest::newRow("ToolButton8") << QByteArray("ToolButton8") << QRect(39, 0, 39, 38);
    QTest::newRow("ToolButton3") << QByteArray("ToolButton3") << QRect(78, 0, 39, 38);
    QTest::newRow("ToolButton6") << QByteArray("ToolButton6") << QRect(117, 0, 8, 38);
    QTest::newRow("ToolButton5") << QByteArray("ToolButton5") << QRect(125, 0, 39, 38);
    QTest::newRow("ToolButton4") << QByteArray("ToolButton4") << QRect(164, 0, 8, 38);
    QTest::newRow("ToolBar2") << QByteArray("ToolBar2") << QRect(524, 2, 94, 38);
    QTest::newRow("ToolButton10") << QByteArray("ToolButton10") << QRect(0, 0, 8, 38);
    QTest::newRow("ToolButtonSettings") << QByteArray("ToolButtonSettings") << QRect(8, 0, 39, 38);
    QTest::newRow("ToolButton9") << QByteArray("ToolButton9") << QRect(47, 0, 8, 38);
    QTest::newRow("ToolButton7") << QByteArray("ToolButton7") << QRect(55, 0, 39, 38);
    QTest::newRow("Memo2") << QByteArray("Memo2") << QRect(0, 42, 620, 315);
    QTest::newRow("Panel2") << QByteArray("Panel2") << QRect(0, 357, 620, 42);
    QTest::newRow("Edit1") << QByteArray("Edit1") << QRect(4, 3, 612, 36);
    QTest::newRow("StatusBar") << QByteArray("StatusBar") << QRect(0, 399, 620, 21);
  }
  void LaidOutAsDesigned() {
    QFETCH(QByteArray, name);
    QFETCH(QRect, geometry);
    TWindowsInFolder copy(FreePort());
    QCOMPARE(copy.Form->size(), QSize(620, 420));
    QCOMPARE(GeometryOf(*copy.Form, name.constData()), geometry);
  }

  // The window and the controls that keep its font are in the designed face at 10 pixels, the
  // very font the form's face and then the height would give; the view in its own face.
  void InTheDesignedFont_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("the window") << QByteArray();
    QTest::newRow("Edit1") << QByteArray("Edit1");
    QTest::newRow("Panel1") << QByteArray("Panel1");
    QTest::newRow("ToolButton1") << QByteArray("ToolButton1");
  }
  void InTheDesignedFont() {
    QFETCH(QByteArray, name);
    TWindowsInFolder copy(FreePort());
    const QWidget* widget =
        name.isEmpty() ? copy.Form : copy.Form->findChild<QWidget*>(QString::fromLatin1(name));
    QVERIFY(widget);
    QFont designed = QApplication::font();
    designed.setFamilies({QStringLiteral("MS Sans Serif")});
    designed.setPixelSize(10);
    QCOMPARE(widget->font(), designed);
    QCOMPARE(QFontInfo(widget->font()).pixelSize(), 10);
    const QFont view = copy.Form->findChild<QWidget*>(QStringLiteral("Memo2"))->font();
    QCOMPARE(view.families(), QStringList{QStringLiteral("Tahoma")});
  }

  // Panel 0 takes up every change of the width: the outer width (the designed frame adds 8)
  // less 400. The right toolbar keeps 2 from the right edge.
  void StatusPanelsFollowTheWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("panel0");
    QTest::newRow("the minimum") << 392 << 0;
    QTest::newRow("dragged to 400 outer") << 392 << 0;
    QTest::newRow("as designed") << 620 << 228;
    QTest::newRow("wider") << 1000 << 608;
  }
  void StatusPanelsFollowTheWidth() {
    QFETCH(int, width);
    QFETCH(int, panel0);
    TWindowsInFolder copy(FreePort());
    TChatForm& form = *copy.Form;
    QCOMPARE(form.minimumSize(), QSize(392, 171));
    form.resize(width, 420);
    QTRY_COMPARE(PanelWidth(form, TStatusPanel::Connection), panel0);
    QCOMPARE(PanelWidth(form, TStatusPanel::Listening), 200);
    QCOMPARE(GeometryOf(form, "ToolBar2").right(), width - 3);
    QCOMPARE(GeometryOf(form, "StatusBar").width(), width);
    // The last panel reaches the bar's right end; only panel 0 changed.
    const QLabel* last = StatusBarOf(form)->Panel(static_cast<int>(TStatusPanel::Version));
    QTRY_COMPARE(last->width(), 188);
    QCOMPARE(last->geometry().right(), width - 1);
  }

  void MaximisedWidensPanel0Only() {
    TWindowsInFolder copy(FreePort());
    TChatForm& form = *copy.Form;
    form.showMaximized();
    QTRY_VERIFY(form.width() > 620);
    QTRY_COMPARE(PanelWidth(form, TStatusPanel::Connection), form.width() + 8 - 400);
    QCOMPARE(PanelWidth(form, TStatusPanel::Listening), 200);
  }

  // The pictures and hints as created, the keys of a button after its hint; the first tick replaces
  // those of the two state buttons.
  void ToolbarAsCreated() {
    TWindowsInFolder copy(FreePort());
    TChatForm& form = *copy.Form;
    const QList<std::tuple<QToolButton*, TImageSlot, QString>> buttons{
        {ButtonOf(form, "ToolButton1"), SlotGlobe, "Connect/Disconnect (Ctrl+N)"},
        {ButtonOf(form, "ToolButton8"), SlotDoNotDisturb, ""},
        {ButtonOf(form, "ToolButton3"), SlotFriends, "Connect Friend (Ctrl+F)"},
        {ButtonOf(form, "ToolButton5"), SlotSoundOn,
         "Message arrival sound notification on/off (Ctrl+M)"},
        {ButtonOf(form, "ToolButtonSettings"), SlotSettings, "Settings... (Ctrl+,)"},
        {ButtonOf(form, "ToolButton7"), SlotExit, "Exit (Ctrl+Q)"},
    };
    for (const auto& [button, slot, hint] : buttons) {
      QVERIFY2(ShowsPicture(button, slot), qPrintable(button->objectName()));
      QCOMPARE(button->toolTip(), hint);
      QCOMPARE(button->iconSize(), QSize(32, 32));
      // The size the build draws the toolbar's pictures at ahead: the first frame draws none.
      QCOMPARE(button->iconSize(), QSize(ToolbarPixels, ToolbarPixels));
      QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
    QVERIFY(ButtonOf(form, "ToolButton8")->isChecked());
    QVERIFY(ButtonOf(form, "ToolButton5")->isCheckable());
    QVERIFY(!ButtonOf(form, "ToolButton5")->isChecked());
    QVERIFY(!form.windowIcon().isNull());
    QVERIFY(form.windowIcon().availableSizes().contains(QSize(16, 16)));
    QVERIFY(form.windowIcon().availableSizes().contains(QSize(32, 32)));
  }

  // The real timer: the first tick comes within 200 ms and puts the state on the buttons.
  void TimerShowsTheState() {
    const quint16 port = FreePort();
    TWindowsInFolder copy(port);
    TChatForm& form = *copy.Form;
    QVERIFY(copy.Parts().Timer.isActive());
    QVERIFY(copy.Parts().Tick.FirstTick);
    auto peer = ConnectRawPeer(port);
    QVERIFY(peer);
    QTRY_VERIFY(ButtonOf(form, "ToolButton1")->isDown());
    QVERIFY(!copy.Parts().Tick.FirstTick);
    QVERIFY(ShowsPicture(ButtonOf(form, "ToolButton1"), SlotConnected));
    QCOMPARE(ButtonOf(form, "ToolButton1")->toolTip(), QStringLiteral("Disconnect (Ctrl+N)"));
    QVERIFY(ShowsPicture(ButtonOf(form, "ToolButton8"), SlotListening));
    QCOMPARE(PanelTextOf(form, TStatusPanel::Listening),
             QStringLiteral("Listening... Port: %1").arg(port));
    peer->disconnectFromHost();
    QTRY_VERIFY(!ButtonOf(form, "ToolButton1")->isDown());
    QVERIFY(ShowsPicture(ButtonOf(form, "ToolButton1"), SlotGlobe));
  }

  // A tick while the user holds the connect button down does not swallow the click.
  void TickDuringAClickOfTheConnectButton_data() {
    QTest::addColumn<bool>("connected");
    QTest::newRow("not connected") << false;
    QTest::newRow("connected") << true;
  }
  void TickDuringAClickOfTheConnectButton() {
    QFETCH(bool, connected);
    const quint16 port = FreePort();
    TWindowsInFolder copy(port);
    const TMessagingCore::TParts core = copy.Parts();
    QToolButton* button = ButtonOf(*copy.Form, "ToolButton1");
    std::unique_ptr<QTcpSocket> peer;
    if (connected) {
      peer = ConnectRawPeer(port);
      QVERIFY(peer);
      QTRY_VERIFY(core.Control.Connected);
    }
    // The click, once released, asks for a computer: the user cancels.
    TDialogAnswer cancel([](QDialog& shown) { shown.reject(); });
    core.Tick.TimerTimer();
    QSignalSpy clicked(button, &QToolButton::clicked);
    QTest::mousePress(button, Qt::LeftButton);
    core.Tick.TimerTimer();
    QVERIFY(button->isDown());
    if (peer) {
      peer->disconnectFromHost();
      QTRY_VERIFY(!core.Control.Connected);
    }
    QTest::mouseRelease(button, Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);
    core.Tick.TimerTimer();
    QVERIFY(!button->isDown());
  }

  void StartsMinimisedWhenAsked() {
    TWindowsInFolder copy(FreePort(), "StartMinimzed=1\r\n");
    QVERIFY(!copy.Form->isMinimized());
    QTRY_VERIFY(copy.Form->isMinimized());
  }

  // The title follows the caption of the main window alone, and is its icon name; other
  // windows keep their captions, and the error box is captioned with the title itself.
  void ApplicationTitleAfterTheCaption() {
    const quint16 port = FreePort();
    TWindowsInFolder copy(port, "ThisName=Ann\r\n");
    TChatForm& form = *copy.Form;
    QDialog other;
    other.setWindowTitle(QStringLiteral("Warning"));
    other.show();
    QCOMPARE(ShownCaption(form), QStringLiteral("Parlvox: Ann"));

    auto peer = ConnectRawPeer(port);
    QVERIFY(peer);
    peer->write("hi [*]");
    QTRY_COMPARE(ShownIconName(form), QStringLiteral("hi [*]    "));
    QCOMPARE(ShownCaption(form), QStringLiteral("Parlvox: Ann \u2014 hi [*]    "));
    QCOMPARE(ShownCaption(other), QStringLiteral("Warning"));
    // On X11 what assistive technology reads is the caption without the scrolling title.
    if (X11Property(form, "_NET_WM_NAME")) QCOMPARE(form.windowTitle(), "Parlvox: Ann");

    copy.Parts().Tick.TimerTimer();
    QCOMPARE(ShownIconName(form), QStringLiteral("i [*]    h"));
    ShowStandardErrorBox(QStringLiteral("Something went wrong"));
    QCOMPARE(Boxes->Boxes.last().Caption, QStringLiteral("i [*]    h"));
  }

  // A burst of arrivals in one turn of the event loop reaches the names once, with the newest
  // line: the window manager redraws its title bar at each change of a name.
  void BurstReachesTheNamesOnce() {
    TWindowsInFolder copy(FreePort(), "ThisName=Ann\r\n");
    TChatForm& form = *copy.Form;
    QSignalSpy iconNames(&form, &QWidget::windowIconTextChanged);
    for (int line = 0; line < 100; ++line) {
      copy.Parts().Exchange.TakeText("Bob: " + QByteArray::number(line));
    }
    QTRY_COMPARE(form.windowIconText(), QStringLiteral("Bob: 99    "));
    QCOMPARE(iconNames.size(), 1);
    QCOMPARE(ShownCaption(form), QStringLiteral("Parlvox: Ann \u2014 Bob: 99    "));
  }

  // While minimised every arrival reaches both names, so that a task bar listing windows by
  // their captions shows the newest line; the scrolling steps go to the icon name alone, and
  // the caption takes them once the window is restored.
  void MinimisedEachArrivalReachesBothNames() {
    const quint16 port = FreePort();
    TWindowsInFolder copy(port, "ThisName=Ann\r\n");
    TChatForm& form = *copy.Form;
    form.showMinimized();
    QTRY_VERIFY(form.isMinimized());
    auto peer = ConnectRawPeer(port);
    QVERIFY(peer);
    peer->write("hi");
    QTRY_COMPARE(ShownIconName(form), QStringLiteral("hi    "));
    QCOMPARE(ShownCaption(form), QStringLiteral("Parlvox: Ann \u2014 hi    "));
    copy.Parts().Tick.TimerTimer();
    QCOMPARE(ShownIconName(form), QStringLiteral("i    h"));
    QCOMPARE(ShownCaption(form), QStringLiteral("Parlvox: Ann \u2014 hi    "));
    peer->write("ho");
    QTRY_COMPARE(ShownIconName(form), QStringLiteral("ho    "));
    QCOMPARE(ShownCaption(form), QStringLiteral("Parlvox: Ann \u2014 ho    "));
    copy.Parts().Tick.TimerTimer();
    form.showNormal();
    QTRY_COMPARE(ShownCaption(form), QStringLiteral("Parlvox: Ann \u2014 o    h"));
  }

  // The old names keep every character of the code page (here the caption's dash and a
  // received euro sign and quotes) as an Xlib client decodes them.
  void OldNamesKeepTheCodePage() {
    if (QGuiApplication::platformName() != "xcb") QSKIP("the old names are X11's");
    const quint16 port = FreePort();
    TWindowsInFolder copy(port, "ThisName=Ann\r\n");
    TChatForm& form = *copy.Form;
    auto peer = ConnectRawPeer(port);
    QVERIFY(peer);
    peer->write(
        "parcel \x80"
        " 5 \x93"
        "arrived\x94"
        " caf\xe9");
    const QString title = QStringLiteral("parcel \u20ac 5 \u201carrived\u201d caf\u00e9    ");
    QTRY_COMPARE(OldX11Name(form, "WM_ICON_NAME"), title);
    QCOMPARE(OldX11Name(form, "WM_NAME"), QStringLiteral("Parlvox: Ann \u2014 ") + title);
  }

  // Where the window manager reads the standard names, the scrolling title goes to them
  // alone: the old ones are set once, for whoever reads them, and not at every step.
  void OldNamesOnlyWhereTheManagerLacksTheStandardOnes() {
    if (QGuiApplication::platformName() != "xcb") QSKIP("the names are X11's");
    SetManagerSupports({"_NET_WM_NAME", "_NET_WM_ICON_NAME"});
    const quint16 port = FreePort();
    {
      TWindowsInFolder copy(port, "ThisName=Ann\r\n");
      TChatForm& form = *copy.Form;
      auto peer = ConnectRawPeer(port);
      QVERIFY(peer);
      peer->write("hi");
      const auto standard = [&](const char* name) { return X11Property(form, name).value_or(""); };
      QTRY_COMPARE(standard("_NET_WM_ICON_NAME"), QByteArray("hi    "));
      QCOMPARE(OldX11Name(form, "WM_ICON_NAME"), QStringLiteral("hi    "));
      copy.Parts().Tick.TimerTimer();
      QCOMPARE(standard("_NET_WM_ICON_NAME"), QByteArray("i    h"));
      QCOMPARE(standard("_NET_WM_NAME"), QByteArray("Parlvox: Ann \xe2\x80\x94 i    h"));
      QCOMPARE(OldX11Name(form, "WM_ICON_NAME"), QStringLiteral("hi    "));
      QCOMPARE(OldX11Name(form, "WM_NAME"), QStringLiteral("Parlvox: Ann \u2014 hi    "));
    }
    SetManagerSupports({});
  }

  // System colours are the desktop's at drawing time; an explicit colour stays.
  void ViewFollowsTheDesktopPalette_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("follows");
    QTest::newRow("system colours") << QByteArray() << true;
    QTest::newRow("explicit colours")
        << QByteArray("FontColor=255\r\nBackColor=65280\r\n") << false;
  }
  void ViewFollowsTheDesktopPalette() {
    QFETCH(QByteArray, settings);
    QFETCH(bool, follows);
    TWindowsInFolder copy(FreePort(), settings);
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Button, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
    QApplication::setPalette(dark);
    const QColor base = follows ? QColor(0x30, 0x30, 0x30) : QColor(0, 255, 0);
    const QColor text = follows ? QColor(0xEE, 0xEE, 0xEE) : QColor(255, 0, 0);
    QTRY_COMPARE(Memo2Of(*copy.Form)->palette().color(QPalette::Base), base);
    QCOMPARE(Memo2Of(*copy.Form)->palette().color(QPalette::Text), text);
    QApplication::setPalette(before);
    QTRY_COMPARE(Memo2Of(*copy.Form)->palette().color(QPalette::Base),
                 follows ? before.color(QPalette::Button) : base);
  }

  // A click anywhere on the status bar, panels included, opens the About box modally.
  void StatusBarClickOpensTheAbout_data() {
    QTest::addColumn<int>("panel");
    QTest::newRow("panel 0") << 0;
    QTest::newRow("panel 1") << 1;
    QTest::newRow("panel 2") << 2;
  }
  void StatusBarClickOpensTheAbout() {
    QFETCH(int, panel);
    TWindowsInFolder copy(FreePort());
    TFormAbout& about = copy.Windows->FormAbout();
    QList<QDialog*> shown;
    TDialogAnswer answer([&](QDialog& dialog) { shown.append(&dialog); });
    QTest::mouseClick(StatusBarOf(*copy.Form)->Panel(panel), Qt::LeftButton);
    QCOMPARE(shown, QList<QDialog*>{&about});
    QVERIFY(!about.isVisible());
  }

  // Tab moves between the view and the input line only.
  void TabBetweenViewAndInput() {
    TWindowsInFolder copy(FreePort());
    TChatForm& form = *copy.Form;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTRY_COMPARE(QApplication::focusWidget(), Memo2Of(form));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Edit1Of(form));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Memo2Of(form));
  }

  // Centred on its screen when first shown; shown again, it stays where the user left it.
  void CentredOnFirstShowOnly() {
    TWindowsInFolder copy(FreePort());
    TChatForm& form = *copy.Form;
    const QRect screen = form.screen()->availableGeometry();
    QCOMPARE(form.frameGeometry().center(), screen.center());
    form.move(10, 20);
    form.hide();
    form.show();
    QCOMPARE(form.pos(), QPoint(10, 20));
  }

 private:
  std::unique_ptr<TBoxRecorder> Boxes;
};

QTEST_MAIN(TMainWindowTest)
#include "tst_MainWindow.moc"
