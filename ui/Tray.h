#pragma once

#include <QAction>
#include <QByteArray>
#include <QMenu>
#include <QObject>
#include <functional>
#include <map>

#include "AutostartEntry.h"
#include "LauncherEntry.h"
#include "OncePerFrame.h"
#include "TrayIcon.h"

class QAbstractButton;
class QWidget;

// The toolbar's buttons that the tray's menu offers: the same switches, so the menu and the
// toolbar are always in step.
struct TTrayButtons {
  QAbstractButton* Sound;
  QAbstractButton* Listen;
  QAbstractButton* Exit;
};

// What the main window shows of itself outside it: the tray icon with its menu, and the
// launcher entry's mark and count. Lines that arrived while the window was not active count
// as unseen until the user activates it; a burst of them is shown once a frame at most.
class TTray : public QObject {
  Q_OBJECT

 public:
  // The window that the icon's click and the menu's Show bring to the front (with the
  // window's own way of doing it), and the executable's path, which the autostart entry
  // starts.
  TTray(QWidget& window, const TTrayButtons& buttons, const QString& executablePath,
        std::function<void()> bringToFront);

  // A line arrived while the window was not active: code-page bytes, as the title holds it.
  void Arrived(const QByteArray& line);
  // The user has come to the window.
  void Seen();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenu(const TTrayButtons& buttons);
  // The action's text is the button's hint, whatever the tick or the switch makes it.
  void TakeHint(QAction* action, QAbstractButton* button);
  // The action clicks the button; its text is the button's hint, its check the switch's
  // state (checked while the button is up).
  void OfferButton(QAction* action, QAbstractButton* button);
  void ToggleWindow();
  void StartAtLogin(bool start);
  void ShowWhetherStartsAtLogin();
  void ShowUnseen();

  QWidget& Window;
  std::function<void()> BringToFront;
  TAutostartEntry Autostart;
  TLauncherEntry LauncherEntry;
  TTrayIcon Icon;
  QMenu Menu;
  QAction* StartAtLoginAction = nullptr;
  // The actions that take their buttons' hints, by button.
  std::map<QObject*, QAction*> Offered;
  qint64 Unseen = 0;
  QByteArray Newest;
  // A burst of arrivals shows once a frame.
  TOncePerFrame Showing;
};
