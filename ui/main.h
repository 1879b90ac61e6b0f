#pragma once

#include <QByteArray>
#include <QWidget>
#include <optional>

#include "ChatWindow.h"
#include "ConnectionControl.h"
#include "ConversationView.h"
#include "MessageExchange.h"
#include "SettingsFile.h"

class QLabel;
class QLineEdit;
class QStatusBar;
class QToolBar;
class QToolButton;
class TFormConnect;

// The main window: toolbar, conversation view, input line and status bar. It owns the
// messaging core and hands each control event to it.
class TChatForm : public QWidget, public TChatWindow {
  Q_OBJECT

 public:
  // The executable's path names the settings file and the folder of the conversation log.
  explicit TChatForm(const QString& executablePath, QWidget* parent = nullptr);
  ~TChatForm() override;

  TConnectionControl Control;
  TMessageExchange Exchange;
  // The dialogs are created after the main window and live as long as it does.
  TFormConnect* FormConnect = nullptr;

  // Until the settings dialog exists, its live controls are plain values.
  bool CheckBoxLog = false;
  bool CheckBoxMinimzed = false;
  int SpinEditIdle = 5;

  QWidget* Panel1;
  QToolBar* ToolBar1;
  QToolButton* ToolButton1;
  QToolButton* ToolButton8;
  QToolButton* ToolButton3;
  QToolBar* ToolBar2;
  QToolButton* ToolButton7;
  TConversationView* Memo2;
  QWidget* Panel2;
  QLineEdit* Edit1;
  QStatusBar* StatusBar;

  // Reads appearance and port from the settings file and starts listening.
  void FormCreate();
  // Loads the user's name, friend's host and switches from the settings file, as the
  // settings dialog does when it is created.
  void LoadUserSettings();
  void ToolButton7Click();
  // Places the window in the middle of its screen, never above or left of its corner.
  void CentreOnScreen();
  QString PanelText(int panel) const;

  // TChatWindow
  void SetPanelText(int panel, const QString& text) override;
  bool ListenToggleDown() const override;
  QByteArray InputText() const override;
  void ClearInput() override;
  void FocusInput() override;
  void ShowLine(const QByteArray& line) override;
  bool LogChecked() const override;
  std::optional<QByteArray> AskComputerToConnect() override;
  void ShowSettingsDialog() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  QWidget* BuildToolbars();
  QWidget* BuildInputPanel();
  QStatusBar* BuildStatusBar();
  void WireControls();
  void ApplyAppearance(const TMainWindowSettings& settings);
  void FormResize();

  QString SettingsPath;
  QList<QLabel*> Panels;
};
