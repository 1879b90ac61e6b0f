// What a screen reader hears: every control's name through Qt's accessibility interface, and
// the labels that name the boxes beside them.

#include <QAccessible>
#include <QLabel>
#include <QtTest>
#include <memory>

#include "About.h"
#include "TestDialogs.h"
#include "WindowsInFolder.h"

// Asks Qt's accessibility interface for the role, name, state or description of widgets in the
// program's four windows, and compares the answers with fixed texts or with the widgets' own. One
// copy of the program is built before the first test and shared by them all, so a test that
// changes a control has to put it back. The table-driven tests name a window by a short key, which
// Window() turns into the window to search for an object name.
class TAccessibleNamesTest : public QObject {
  Q_OBJECT

 private slots:
  // The recorder is made before the windows, so that a box shown while they start up is recorded
  // instead of waiting for a user. The free port goes into a settings file, which keeps the copy
  // off the default port.
  void initTestCase() {
    Boxes = std::make_unique<TBoxRecorder>();
    Copy = std::make_unique<TWindowsInFolder>(FreePort());
  }
  void cleanupTestCase() {
    // The windows go first, while the recorder is still there for a box they might show on
    // closing.
    Copy.reset();
    Boxes.reset();
  }

  // The main window is the program's frame, not a client area, and is named by its caption.
  void MainWindowIsAFrame() {
    // Qt keeps the interface in its own cache and owns it, so the test must not delete it.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(Copy->Form);
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), Copy->Form->windowTitle());
  }

  // The band that holds the input line is a panel inside the window, not a second frame.
  void InputLineBandIsAPanel() {
    auto* panel = Copy->Form->findChild<QWidget*>(QStringLiteral("Panel2"));
    QVERIFY(panel);
    QAccessibleInterface* band = QAccessible::queryAccessibleInterface(panel);
    QVERIFY(band);
    QCOMPARE(band->role(), QAccessible::Pane);
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(
        Copy->Form->findChild<QWidget*>(QStringLiteral("Edit1")));
    QVERIFY(line);
    // The accessible parent is checked as well as the role: the line has to hang below the band in
    // the tree a screen reader walks.
    QCOMPARE(line->parent()->object(), panel);
  }

  void ControlsHaveNames_data() {
    QTest::addColumn<QByteArray>("window");
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<QString>("name");
    // The window key is needed because object names repeat: ToolButton1 is "Connect/Disconnect" in
    // the main window and "Notification sound" in the settings.
    const QList<std::tuple<const char*, const char*, const char*>> rows{
        {"main", "Memo2", "Conversation"},
        {"main", "Edit1", "Message"},
        {"main", "ToolButton1", "Connect/Disconnect"},
        {"main", "ToolButton8", "Listening"},
        {"main", "ToolButton3", "Connect Friend"},
        {"main", "ToolButton5", "Mute arrival sound"},
        {"main", "ToolButtonSettings", "Settings..."},
        {"main", "ToolButton7", "Exit"},
        {"main", "StatusBar", "Status bar"},
        {"connect", "Edit", "Connect to"},
        {"connect", "ListBox", "Favourite computers"},
        {"connect", "Button1", "Clear list"},
        {"connect", "ButtonConnect", "Connect"},
        {"connect", "ButtonCancel", "Cancel"},
        {"settings", "EditName", "Your name"},
        {"settings", "EditIP", "Friend's hostname"},
        {"settings", "SpinEditIdle", "Idle time in minutes"},
        {"settings", "SpinEdit1", "Use port"},
        {"settings", "ToolButton1", "Notification sound"},
        {"settings", "CheckBoxMinimzed", "Start minimized"},
        {"settings", "CheckBoxLog", "Log messages to file"},
        {"settings", "ButtonFont", "Font"},
        {"settings", "ButtonColor", "Background"},
        {"settings", "ButtonOK", "OK"},
        {"about", "Label4", "https://parlvox.example.org/"},
        {"about", "ButtonOk", "OK"},
    };
    for (const auto& [window, control, name] : rows) {
      // Window and control together make the row's tag, such as "settings ToolButton1", so the
      // tags stay distinct where the control's name alone would not.
      QTest::addRow("%s %s", window, control)
          << QByteArray(window) << QByteArray(control) << QString::fromUtf8(name);
    }
  }
  void ControlsHaveNames() {
    QFETCH(QByteArray, window);
    QFETCH(QByteArray, control);
    QFETCH(QString, name);
    QWidget* widget = Window(window)->findChild<QWidget*>(QString::fromLatin1(control));
    QVERIFY(widget);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
  }

  // The sound switch says what it does, and is checked while the sound is muted.
  void SoundSwitchIsCheckedWhileMuted() {
    // The test relies on the sound being on at the start, and its second click turns it on again
    // for the tests that share the window. A check that fails in between returns early and leaves
    // the sound muted.
    QToolButton* sound = ButtonOf(*Copy->Form, "ToolButton5");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(sound);
    QVERIFY(!accessible->state().checked);
    sound->click();
    // state() is read afresh through the same interface after each click, since it returns a value
    // and not a live view.
    QVERIFY(accessible->state().checked);
    QVERIFY(accessible->state().checkable);
    QCOMPARE(sound->toolTip(), QStringLiteral("Message arrival sound notification off (Ctrl+M)"));
    sound->click();
    QVERIFY(!accessible->state().checked);
    QCOMPARE(sound->toolTip(), QStringLiteral("Message arrival sound notification on (Ctrl+M)"));
  }

  // The About box's web address reads as the address; its description says what it is for.
  void WebAddressReadsAsTheAddress() {
    auto* address = Copy->Windows->FormAbout().findChild<QLabel*>(QStringLiteral("Label4"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(address);
    QCOMPARE(accessible->text(QAccessible::Name), address->text());
    QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("Web address for updates"));
  }

  // A label names the box beside it for a screen reader; its designed text stays, so it
  // has no mnemonic.
  void LabelsNameTheirBoxes_data() {
    QTest::addColumn<QByteArray>("window");
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QByteArray>("box");
    // The row's tag is also the text expected on the label, colon included, so renaming a row
    // changes what is tested.
    QTest::newRow("Connect to:") << QByteArray("connect") << QByteArray("Label1")
                                 << QByteArray("Edit");
    QTest::newRow("Your name:") << QByteArray("settings") << QByteArray("Label1")
                                << QByteArray("EditName");
    QTest::newRow("Friend's hostname:")
        << QByteArray("settings") << QByteArray("Label2") << QByteArray("EditIP");
    QTest::newRow("Idle time:") << QByteArray("settings") << QByteArray("Label5")
                                << QByteArray("SpinEditIdle");
    QTest::newRow("Use Port:") << QByteArray("settings") << QByteArray("Label4")
                               << QByteArray("SpinEdit1");
    QTest::newRow("Notification sound:")
        << QByteArray("settings") << QByteArray("Label3") << QByteArray("ToolButton1");
  }
  void LabelsNameTheirBoxes() {
    QFETCH(QByteArray, window);
    QFETCH(QByteArray, label);
    QFETCH(QByteArray, box);
    const auto* shown = Window(window)->findChild<QLabel*>(QString::fromLatin1(label));
    QVERIFY(shown);
    QCOMPARE(shown->text(), QString::fromLatin1(QTest::currentDataTag()));
    // A label without a buddy gives null, which has to stop the test before the name is read
    // through it.
    QVERIFY(shown->buddy());
    QCOMPARE(shown->buddy()->objectName(), QString::fromLatin1(box));
  }

 private:
  // A key other than the three compared here gives the main window, so a misspelt key shows up as
  // a control not found or a wrong name there.
  QWidget* Window(const QByteArray& name) const {
    if (name == "connect") return &Copy->Windows->FormConnect();
    if (name == "settings") return &Copy->Windows->FormSettings();
    if (name == "about") return &Copy->Windows->FormAbout();
    return &Copy->Windows->ChatForm();
  }

  std::unique_ptr<TBoxRecorder> Boxes;
  // Declared after the recorder and so destroyed before it, the same order as in cleanupTestCase.
  std::unique_ptr<TWindowsInFolder> Copy;
};

QTEST_MAIN(TAccessibleNamesTest)
#include "tst_AccessibleNames.moc"
