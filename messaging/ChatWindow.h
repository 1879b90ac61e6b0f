#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// What the messaging core needs of the main window. The main window implements it; tests
// implement it with a plain object, so the whole core runs without widgets.
class TChatWindow {
 public:
  virtual ~TChatWindow() = default;

  // Status bar panels, counted from 0.
  virtual void SetPanelText(int panel, const QString& text) = 0;

  // Down: Listening mode; up: Do-not-disturb mode.
  virtual bool ListenToggleDown() const = 0;

  // The input line, as code-page bytes.
  virtual QByteArray InputText() const = 0;
  virtual void ClearInput() = 0;
  virtual void FocusInput() = 0;

  // Appends one line of the conversation to the view.
  virtual void ShowLine(const QByteArray& line) = 0;

  // The settings dialog's "Log messages to file", read at every line.
  virtual bool LogChecked() const = 0;

  // Shows the "Connect to..." dialog modally; the computer left selected in it, if any.
  virtual std::optional<QByteArray> AskComputerToConnect() = 0;
  // Shows the settings dialog modally.
  virtual void ShowSettingsDialog() = 0;
};
