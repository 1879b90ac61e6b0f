#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <map>
#include <optional>

#include "Announcer.h"
#include "ApplicationTitle.h"
#include "ChatWindow.h"
#include "DesktopNotifier.h"
#include "ImageList.h"
#include "InputCaret.h"
#include "MessagingCore.h"
#include "OncePerFrame.h"
#include "SettingsFile.h"
#include "SettingsHost.h"
#include "Tray.h"
#include "ui_main.h"

class QAbstractButton;
class TFormAbout;
class TFormConnect;
class TFormSettings;

// The main window: two toolbars, the conversation view, the input line and the status bar,
// laid out by its form. It holds the messaging core and hands each control event to it. Its
// form, its core and its interfaces are its own: it is the core's window (TChatWindow) and the
// settings dialog's host (TSettingsHost), which the window assembly alone hands out; others
// find its controls by their object names.
class TChatForm : public QWidget,
                  private TChatWindow,
                  private TSettingsHost,
                  private Ui::TChatForm {
  Q_OBJECT
  // The assembly gives the settings dialog its host and the core, and tests the core.
  friend class TWindows;

 public:
  // The executable's path names the settings file and the folder of the conversation log.
  explicit TChatForm(const QString& executablePath, QWidget* parent = nullptr);
  ~TChatForm() override;

  // The dialogs, created after the main window; they live as long as it does.
  void AttachDialogs(TFormSettings& settings, TFormConnect& connect, TFormAbout& about);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // TChatWindow
  void SetPanelText(TStatusPanel panel, const QString& text) override;
  bool ListenToggleDown() const override;
  void ShowConnectButton(bool down, TImageSlot picture, const QString& hint) override;
  void ShowListenButton(TImageSlot picture, const QString& hint) override;
  bool SoundToggleDown() const override;
  void ShowSoundButton(TImageSlot picture, const QString& hint) override;
  QByteArray InputText() const override;
  void ClearInput() override;
  void FocusInput() override;
  void ConversationGrew(const TBreakPlaces& breaks) override;
  void ShowConversationAgain() override;
  void DrawAttention(const QByteArray& text) override;
  bool LogChecked() const override;
  bool StartMinimizedChecked() const override;
  qint32 IdleMinutes() const override;
  void MinimiseApplication() override;
  std::optional<QByteArray> AskComputerToConnect() override;
  void ShowSettingsDialog() override;

  // TSettingsHost
  TViewAppearance ViewAppearance() const override;
  void SetViewFont(const QFont& font, qint32 points) override;
  void SetViewColours(qint32 textColour, qint32 backgroundColour) override;
  void ShowUserName() override;
  const QIcon& Picture(TImageSlot slot) const override;

  // Reads appearance and port from the settings file and starts listening.
  void FormCreate();
  // Exit: every connection handed over, then the window closed and the program ended.
  void ToolButton7Click();
  // Opens the About box.
  void StatusBarClick();
  // Brings the window up in front of the others, as the user's notification click asks; the
  // notification server's token, where it gave one, is what a Wayland compositor asks for.
  void BringToFront(const QString& activationToken = {});
  // Places the window in the middle of its screen, never above or left of its corner; the
  // first show does it, later ones leave the window where the user put it.
  void CentreOnScreen();

  void SetUpControls();
  void WireControls();
  // Keys anywhere in the window click the button, and its hint names them.
  void AddShortcut(QAbstractButton* button, QKeyCombination keys);
  void ShowPicture(QAbstractButton* button, TImageSlot picture);
  void ShowHint(QAbstractButton* button, const QString& hint, QKeyCombination keys);
  void ApplyAppearance(const TMainWindowSettings& settings);
  void FormResize();
  // Closes every connection, giving the bytes still queued a bounded time; once only.
  void HandOverConnections();
  // The caption, with the application title after it while the title is not the
  // program's own; the title is also the window's icon name, which task bars show.
  void ShowApplicationTitle(const QByteArray& title, TApplicationTitle::TChange change);
  void ShowCaption();
  void OpenSettings();
  // A status that changed is told once the window has shown: the start's are not changes.
  void AnnounceState(int topic, const QString& text);
  void WatchInputLine();
  void RenewInputLine();

  TMessagingCore Core;
  TImageList ImageList1;
  // Arrivals while the window is not active are also told to the desktop.
  TDesktopNotifier Notifier;
  // ... and counted in the tray and on the launcher until the window is active again.
  std::optional<TTray> Tray;
  // Wayland's activation was asked for since the window was last active.
  bool ActivationRequested = false;
  // Arrivals and changes of the status texts are told to assistive technology.
  TAnnouncer Announcer;
  // A new title reaches the window's names once a frame at most.
  TOncePerFrame NewTitleShowing{[this] { ShowCaption(); }};
  TFormSettings* FormSettings = nullptr;
  TFormConnect* FormConnect = nullptr;
  TFormAbout* FormAbout = nullptr;
  QString SettingsFile;
  QString Caption;
  bool ShownBefore = false;
  bool HandedOver = false;
  // While the user holds the connect button down, the tick leaves its look alone.
  bool ToolButton1Held = false;
  // The hint each state button was last given by the tick, before its keys were added.
  std::map<const QAbstractButton*, QString> GivenHints;
  TInputCaret InputCaret;
};
