#include "Tray.h"

#include <QAbstractButton>
#include <QEvent>
#include <QWidget>

#include "ApplicationTitle.h"
#include "CodePage.h"
#include "Handlers.h"
#include "ImageList.h"
#include "VersionText.h"

TTray::TTray(QWidget& window, const TTrayButtons& buttons, const QString& executablePath,
             std::function<void()> bringToFront)
    : Window(window),
      BringToFront(std::move(bringToFront)),
      Autostart(DesktopEntryName, executablePath),
      LauncherEntry(DesktopEntryName),
      Icon(QString::fromLatin1(TApplicationTitle::ProgramTitle), ProgramIcon()),
      Showing([this] { ShowUnseen(); }) {
  connect(&Icon, &TTrayIcon::Clicked, this, [this] { ToggleWindow(); });
  BuildMenu(buttons);
  Icon.SetMenu(&Menu);
}

void TTray::BuildMenu(const TTrayButtons& buttons) {
  QAction* show = Menu.addAction(QStringLiteral("Show"));
  connect(show, &QAction::triggered, this, [this] { BringToFront(); });
  OfferButton(Menu.addAction(QString()), buttons.Sound);
  OfferButton(Menu.addAction(QString()), buttons.Listen);
  StartAtLoginAction = Menu.addAction(QStringLiteral("Start at login"));
  StartAtLoginAction->setCheckable(true);
  ShowWhetherStartsAtLogin();
  connect(StartAtLoginAction, &QAction::triggered, this,
          [this](bool start) { StartAtLogin(start); });
  // The entry may have been removed or made meanwhile: the check says whether it is there.
  connect(&Menu, &QMenu::aboutToShow, this, [this] { ShowWhetherStartsAtLogin(); });
  Menu.addSeparator();
  QAction* exit = Menu.addAction(QString());
  TakeHint(exit, buttons.Exit);
  connect(exit, &QAction::triggered, buttons.Exit, &QAbstractButton::click);
}

void TTray::TakeHint(QAction* action, QAbstractButton* button) {
  action->setText(button->toolTip());
  Offered.emplace(button, action);
  button->installEventFilter(this);
}

void TTray::OfferButton(QAction* action, QAbstractButton* button) {
  TakeHint(action, button);
  action->setCheckable(true);
  action->setChecked(!button->isChecked());
  // The click toggles the button and runs its handler, as the toolbar's does; the action's
  // check follows the button, whoever toggled it.
  connect(action, &QAction::triggered, button, &QAbstractButton::click);
  connect(button, &QAbstractButton::toggled, action,
          [action](bool down) { action->setChecked(!down); });
}

// The tick and the switches give the buttons new hints: the menu's texts follow them.
bool TTray::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ToolTipChange) {
    const auto offered = Offered.find(watched);
    if (offered != Offered.end()) {
      offered->second->setText(static_cast<QWidget*>(watched)->toolTip());
    }
  }
  return QObject::eventFilter(watched, event);
}

// The click brings the window to the front, or puts it away when the user is working in it.
void TTray::ToggleWindow() {
  if (Window.isActiveWindow() && !Window.isMinimized()) {
    Window.showMinimized();
  } else {
    BringToFront();
  }
}

void TTray::StartAtLogin(bool start) {
  RunHandler([&] { start ? Autostart.Write() : Autostart.Remove(); });
  ShowWhetherStartsAtLogin();
}

// Checked exactly while the entry is there, whoever made or removed it.
void TTray::ShowWhetherStartsAtLogin() {
  StartAtLoginAction->setChecked(Autostart.Exists());
}

void TTray::Arrived(const QByteArray& line) {
  ++Unseen;
  Newest = line;
  Showing.Request();
}

void TTray::Seen() {
  if (Unseen == 0) return;
  Unseen = 0;
  Newest.clear();
  Showing.Request();
}

void TTray::ShowUnseen() {
  Icon.ShowUnseen(Unseen, FromCodePage(Newest));
  LauncherEntry.Show(Unseen > 0, Unseen);
}
